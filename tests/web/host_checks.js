// SPDX-License-Identifier: ISC
// What the listing table cannot show of the JavaScript host: its choice
// among names that differ only in case, a file that breaks part way, and
// that it reads no more than the lister asks for.
//
//     node host_checks.js pavend.wasm
"use strict";

const fs = require("fs");
const path = require("path");
const host = require(path.join(__dirname, "..", "..", "platform", "wasm", "host.js"));

const wasm = new WebAssembly.Module(fs.readFileSync(process.argv[2]));
let failures = 0;

function check(ok, what, detail) {
	console.log((ok ? "ok: " : "FAIL: ") + what + (ok || detail === undefined ? "" : ": " + detail));
	if (!ok)
		failures++;
}

// A question file of records q0, q1, ... (answers empty), after a header.
function question_file(count, first_text) {
	const bytes = new Uint8Array(112 + 256 * count);
	for (let i = 0; i < count; i++)
		bytes.set(Buffer.from((first_text || "q") + i), 112 + 256 * i);
	return bytes;
}

function block(number, text) {
	return "\x96\xe2\x91\xe8\x81\x46" + number + "\n" + text + "\n\n\t\x81\x9b\x81\x46\n" +
		"\t\x81\x7e\x81\x46\n".repeat(3) + "\n";
}

function latin1(bytes) {
	return Buffer.from(bytes).toString("latin1");
}

// The spelling chosen: the exact one, else the first by bytes, on every level.
{
	const file = (p) => ({path: p, size: 0, bytes: new Uint8Array(0)});
	const drive = host.make_drive([file("data2/quest/qd0.dat"), file("data2/quest/QD0.DAT"),
		file("data2/quest/qD1.dat"), file("data2/quest/QD1.DAT"), file("data2/quest/Qd1.dAT"),
		file("DATA2/QUEST/QD2.DAT"), file("Data2/QUEST/QD3.DAT"), {path: "data2/quest/qd4.dat", folder: true}]);
	const drives = {Q: drive};
	check(host.resolve(drives, "Q:\\data2\\quest\\qd0.dat").path === "data2/quest/qd0.dat",
	      "exact spelling wins");
	check(host.resolve(drives, "q:\\data2\\quest\\qd1.dat").path === "data2/quest/QD1.DAT",
	      "else the spelling first by bytes", host.resolve(drives, "q:\\data2\\quest\\qd1.dat").path);
	check(host.resolve(drives, "Q:\\data2\\quest\\qd2.dat") === null,
	      "a folder level chosen so does not look in the others");
	check(host.resolve(drives, "Q:\\data2\\quest\\qd4.dat") instanceof Map, "a folder stays a folder");
	check(host.resolve(drives, "D:\\data2\\quest\\qd0.dat") === null, "a drive not given is empty");
}

// A file whose second read fails: what it gave is listed, the error line
// follows it, and the next file is listed on from there.
{
	const big = question_file(600);
	const order = [];
	const done = host.run(wasm, {Q: [
		{path: "DATA2/QUEST/QD0.DAT", size: big.length, read: function (position, count) {
			if (position > 112)
				throw new Error("gone");
			return big.subarray(position, position + count);
		}},
		{path: "DATA2/QUEST/QD1.DAT", size: 112 + 256, bytes: question_file(1, "next")}
	]}, "", {on_output: (stream, bytes) => order.push([stream, latin1(host.copy_of(bytes))])});
	let want = "";
	for (let i = 0; i < 512; i++)
		want += block(i + 1, "q" + i);
	const out = order.filter((o) => o[0] === 1).map((o) => o[1]).join("");
	const err = order.filter((o) => o[0] === 2).map((o) => o[1]).join("");
	check(done.status === 1, "a read that fails ends with status 1", done.status);
	check(out === want + block(513, "next0"), "what was read before the failure is listed");
	check(err === "pavend: Q:\\data2\\quest\\qd0.dat: Input/output error\n", "its error line", err);
	const first_error = order.findIndex((o) => o[0] === 2);
	const before = order.slice(0, first_error).map((o) => o[1]).join("");
	check(before === want, "the error line comes after the listing read before it");
	check(done.question_count === 513 && done.files_opened === 2, "counts",
	      done.question_count + " " + done.files_opened);
}

// Reads: never beyond what the lister asks for, and nothing after the end record.
{
	const size = 10 * 1024 * 1024;
	const bytes = new Uint8Array(size);
	bytes.set(question_file(3));
	const asked = [];
	const done = host.run(wasm, {Q: [{path: "DATA2/QUEST/QD0.DAT", size: size,
		read: function (position, count) {
			asked.push([position, count]);
			return bytes.subarray(position, position + count);
		}}]}, "");
	const total = asked.reduce((sum, a) => sum + a[1], 0);
	check(latin1(done.stdout) === block(1, "q0") + block(2, "q1") + block(3, "q2"), "listing before the end record");
	check(asked.length === 1 && asked[0][0] === 112 && total <= 128 * 1024,
	      "one read of at most the lister's buffer, from the header's end", JSON.stringify(asked));
	const small = question_file(2);
	const reads = [];
	host.run(wasm, {Q: [{path: "DATA2/QUEST/QD0.DAT", size: small.length, read: function (p, c) {
		reads.push([p, c]);
		return small.subarray(p, p + c);
	}}]}, "");
	check(reads.every((r) => r[0] + r[1] <= small.length), "no read past the file's end",
	      JSON.stringify(reads));
}

process.exitCode = failures ? 1 : 0;

// SPDX-License-Identifier: ISC
// What the listing table cannot show of the JavaScript host and the
// module's calls: the spelling chosen among names that the host gives as
// they are, a walk that waits for folders or slices of an image that the
// host does not hold yet, a file that breaks part way, and that it reads
// no more than the lister asks for.
//
//     node host_checks.js pavend.wasm SPREAD.zip
//
// SPREAD.zip: the 21 question files, stored, their local headers far apart.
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

// A folder drive over paths ("data2/quest/qd0.dat", "x/" for a folder),
// as the host gives a folder: every entry, in the order given. With slow,
// a folder is not held until fetch() brings the ones asked for.
function folder_drive(paths, slow) {
	const folders = new Map([["", []]]);
	const ids = [];
	paths.forEach((full) => {
		const names = full.split("/").filter((name) => name !== "");
		for (let i = 0; i < names.length; i++) {
			const parent = names.slice(0, i).join("/"), here = names.slice(0, i + 1).join("/");
			const folder = i < names.length - 1 || full.endsWith("/");
			if (folder && folders.has(here))
				continue;
			if (folder)
				folders.set(here, []);
			ids.push(here);
			folders.get(parent).push({kind: folder ? 1 : 0, name: names[i], id: ids.length - 1});
		}
	});
	const held = new Set(slow ? [] : folders.keys()), asked = new Set();
	return {
		kind: "folder", shown: "top", ids: ids,
		list: (folder) => {
			if (held.has(folder))
				return folders.get(folder);
			asked.add(folder);
			return null;
		},
		waiting: () => asked.size !== 0,
		fetch: () => {
			asked.forEach((folder) => held.add(folder));
			asked.clear();
		}
	};
}

// Locating runs until the drive holds all they ask for: [located paths in
// the drive, stderr, runs].
function locate(drive, text) {
	for (let runs = 1; ; runs++) {
		const found = [];
		const done = host.run(wasm, [], text || "", {drives: {Q: drive}, locate: true,
			on_located: (located) => found.push(located)});
		if (!drive.waiting || !drive.waiting())
			return [found.map((located) => located.path + " " + drive.ids[located.id]), latin1(done.stderr), runs];
		drive.fetch();
	}
}

// The spelling chosen: the exact one, else the first by bytes, on every
// level; what is no file is passed over.
{
	const drive = folder_drive(["data2/quest/qd0.dat", "data2/quest/QD0.DAT", "data2/quest/qD1.dat",
		"data2/quest/QD1.DAT", "data2/quest/Qd1.dAT", "DATA2/QUEST/QD2.DAT", "Data2/QUEST/QD3.DAT",
		"data2/quest/qd4.dat/"]);
	const [found, err] = locate(drive);
	check(found.join(",") === "Q:\\data2\\quest\\qd0.dat data2/quest/qd0.dat," +
	      "Q:\\data2\\quest\\qd1.dat data2/quest/QD1.DAT", "exact spelling wins, else the first by bytes; " +
	      "a folder chosen does not look in the others; a folder is no file", found.join(","));
	check(err === "", "nothing said", err);
	const [elsewhere] = locate(drive, "d");
	check(elsewhere.length === 0, "a drive not given is empty", elsewhere.join(","));
}

// The host that does not hold a folder yet: the walk unwinds, nothing is
// said, and the run again finds what a drive held whole finds.
{
	const paths = ["DATA2/QUEST/QD0.DAT", "DATA2/QUEST/qdx.dat", "DATA2/OTHER/QD1.DAT"];
	const [found, err, runs] = locate(folder_drive(paths, true));
	const [whole] = locate(folder_drive(paths));
	check(found.join(",") === whole.join(",") && found.length === 2 && runs === 4 && err === "",
	      "a walk that waits: each folder on the way read once, then found", found + " " + runs + " " + err);
	const [none, said] = locate(folder_drive(["DATA2/QUESTS/QD0.DAT"], true));
	check(none.length === 0 && said === "pavend: no folder quest in top/DATA2\n",
	      "nothing found is said once the folders are held", JSON.stringify(said));
}

// An image whose slices the host reads only when asked, 64 KiB at a time:
// a run that waits goes on to the files after it, so that their local
// headers are asked for at once, and nothing is asked for twice.
{
	const fd = fs.openSync(process.argv[3], "r");
	const size = fs.fstatSync(fd).size;
	const held = [], asked = [];
	let wanted = [];
	const image = {
		kind: "image", shown: "spread.zip", size: size, ids: [],
		read: (offset, view) => {
			const slice = held.find((s) => s.start <= offset && offset + view.length <= s.start + s.bytes.length);
			if (slice) {
				view.set(slice.bytes.subarray(offset - slice.start, offset - slice.start + view.length));
				return view.length;
			}
			if (!wanted.some((w) => w.start <= offset && offset + view.length <= w.end))
				wanted.push({start: offset, end: Math.min(size, offset + Math.max(view.length, 65536))});
			return null;
		},
		waiting: () => wanted.length !== 0,
		fetch: () => {
			for (const want of wanted) {
				const bytes = Buffer.alloc(want.end - want.start);
				fs.readSync(fd, bytes, 0, bytes.length, want.start);
				held.push({start: want.start, bytes: bytes});
				asked.push(want.start);
			}
			wanted = [];
		}
	};
	const [found, err, runs] = locate(image);
	check(found.length === 21 && err === "" && runs <= 4 && new Set(asked).size === asked.length,
	      "an image read as asked: the local headers asked for in one run", found.length + " files, " + runs +
	      " runs, " + asked.length + " reads, " + JSON.stringify(err));
}

// A file whose second read fails: what it gave is listed, the error line
// follows it, and the next file is listed on from there.
{
	const big = question_file(600);
	const order = [];
	const done = host.run(wasm, [
		{path: "Q:\\data2\\quest\\qd0.dat", size: big.length, read: function (position, count) {
			if (position > 112)
				throw new Error("gone");
			return big.subarray(position, position + count);
		}},
		{path: "Q:\\data2\\quest\\qd1.dat", size: 112 + 256, bytes: question_file(1, "next")}
	], "", {on_output: (stream, bytes) => order.push([stream, latin1(host.copy_of(bytes))])});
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

// A listing run opens its paths exactly: no other spelling stands for one.
{
	const done = host.run(wasm, [{path: "Q:\\DATA2\\QUEST\\QD0.DAT", size: 368, bytes: question_file(1)}], "");
	check(done.files_opened === 0 && done.stdout.length === 0, "a listing run opens its paths exactly");
}

// Reads: never beyond what the lister asks for, and nothing after the end record.
{
	const size = 10 * 1024 * 1024;
	const bytes = new Uint8Array(size);
	bytes.set(question_file(3));
	const asked = [];
	const done = host.run(wasm, [{path: "Q:\\data2\\quest\\qd0.dat", size: size,
		read: function (position, count) {
			asked.push([position, count]);
			return bytes.subarray(position, position + count);
		}}], "");
	const total = asked.reduce((sum, a) => sum + a[1], 0);
	check(latin1(done.stdout) === block(1, "q0") + block(2, "q1") + block(3, "q2"), "listing before the end record");
	check(asked.length === 1 && asked[0][0] === 0 && total <= 128 * 1024,
	      "one read of at most the lister's buffer, header and all", JSON.stringify(asked));
	const small = question_file(2);
	const reads = [];
	host.run(wasm, [{path: "Q:\\data2\\quest\\qd0.dat", size: small.length, read: function (p, c) {
		reads.push([p, c]);
		return small.subarray(p, p + c);
	}}], "");
	check(reads.every((r) => r[0] + r[1] <= small.length), "no read past the file's end",
	      JSON.stringify(reads));
}

process.exitCode = failures ? 1 : 0;

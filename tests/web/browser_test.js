// SPDX-License-Identifier: ISC
// Drives the page in headless Chromium from file://: gives it each source of
// one collection and compares the raw save with the expected bytes, looks
// for the decoded labels in the text shown, and gives it a broken image.
// Any request other than the page itself fails the run.
//
//     node browser_test.js CONFIG.json
//
// CONFIG: {page, chromium, downloads, expected (a file), pages (the listing
// of each page after the first, base64), sources: [{name, folder | image |
// drop (a list of paths), slices, expected (a file, where not the one
// listing), renderer_mib}], broken: [{name, image, error (the pieces its
// errors hold), renderer_mib, seconds}], empty: [{name, image, summary}],
// gone: {name, folder, remove (a file), error}, drive_rows: [{name, image,
// expected (a file of the listing) or summary, errors (the pane's text)}],
// screenshot (or null)}.
// renderer_mib: how much the renderer's peak memory may grow while the
// source is listed; seconds: how long it may take.
// Prints one line per check, "ok: ..." or "FAIL: ...", and exits 1 on any
// failure.
"use strict";

const fs = require("fs");
const path = require("path");
const url = require("url");
const puppeteer = require("puppeteer-core");

const config = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
const expected = fs.readFileSync(config.expected);
let failures = 0;

function check(ok, what, detail) {
	console.log((ok ? "ok: " : "FAIL: ") + what + (ok || !detail ? "" : ": " + detail));
	if (!ok)
		failures++;
}

async function wait_for_file(folder, name, timeout) {
	const full = path.join(folder, name);
	const until = Date.now() + timeout;
	while (Date.now() < until) {
		if (fs.existsSync(full) && !fs.existsSync(full + ".crdownload"))
			return fs.readFileSync(full);
		await new Promise((done) => setTimeout(done, 50));
	}
	return null;
}

// The browser's renderer processes, found through /proc: its descendants
// whose command line says so.
function renderers(browser) {
	const parents = new Map();
	for (const pid of fs.readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
		try {
			const stat = fs.readFileSync("/proc/" + pid + "/stat", "utf8");
			parents.set(pid, stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
		} catch (e) {
			// gone already
		}
	}
	const root = String(browser.process().pid);
	const below = (pid) => pid !== undefined && (pid === root || below(parents.get(pid)));
	return Array.from(parents.keys()).filter((pid) => {
		try {
			return below(parents.get(pid)) &&
				fs.readFileSync("/proc/" + pid + "/cmdline", "latin1").includes("--type=renderer");
		} catch (e) {
			return false;
		}
	});
}

function memory_kib(pid, field) {
	const found = fs.readFileSync("/proc/" + pid + "/status", "latin1").match(new RegExp(field + ":\\s*(\\d+)"));
	return found ? Number(found[1]) : 0;
}

// What action resolves to, and how far (MiB) the peak memory of any
// renderer grew above what it held before, which writing 5 to clear_refs
// makes its peak.
async function renderer_growth(browser, action) {
	const pids = renderers(browser), before = new Map();
	for (const pid of pids) {
		fs.writeFileSync("/proc/" + pid + "/clear_refs", "5");
		before.set(pid, memory_kib(pid, "VmRSS"));
	}
	const result = await action();
	let growth = 0;
	for (const pid of pids)
		growth = Math.max(growth, memory_kib(pid, "VmHWM") - before.get(pid));
	return [result, growth / 1024, pids.length];
}

// Gives the page source, timed, and within renderer_mib where it says so.
async function give_measured(browser, page, source) {
	const began = Date.now();
	const [shown, mib, count] = await renderer_growth(browser, () => give(page, source));
	const seconds = (Date.now() - began) / 1000;
	if (source.renderer_mib)
		check(count > 0 && mib <= source.renderer_mib, source.name + ": the renderer grows by at most " +
		      source.renderer_mib + " MiB", count + " renderers, " + mib.toFixed(1) + " MiB");
	if (source.seconds)
		check(seconds <= source.seconds, source.name + ": listed within " + source.seconds + " s",
		      seconds.toFixed(1) + " s");
	return shown;
}

async function open_page(browser, requests) {
	const page = await browser.newPage();
	const page_url = url.pathToFileURL(config.page).href;
	page.on("request", (request) => {
		const where = request.url();
		if (where !== page_url && !where.startsWith("blob:") && !where.startsWith("data:"))
			requests.push(where);
	});
	page.on("pageerror", (error) => requests.push("page error: " + error.message));
	await page.goto(page_url);
	await page.waitForFunction(() => document.body.dataset.state === "ready");
	return page;
}

async function give(page, source) {
	// Only the run of this source sets the state again.
	// slices: the files are read and listed in parts of 1000 bytes (three
	// records), so that the listing is made of many runs, and parts meet
	// the end record and a file that ends inside a record.
	await page.evaluate((slices) => {
		document.body.dataset.state = "given";
		window.pavend_slice_bytes = slices ? 1000 : undefined;
	}, Boolean(source.slices));
	if (source.drop) {
		// Dragged from outside the page and dropped on it.
		const session = await page.createCDPSession();
		const data = {items: [], files: source.drop, dragOperationsMask: 1};
		for (const type of ["dragEnter", "dragOver", "drop"])
			await session.send("Input.dispatchDragEvent", {type: type, x: 200, y: 200, data: data});
		await session.detach();
	} else {
		const input = await page.$(source.folder ? "#folder" : "#image");
		await input.uploadFile(source.folder || source.image);
	}
	await page.waitForFunction(() => ["listed", "failed"].includes(document.body.dataset.state),
		{timeout: 60000});
	return page.evaluate(() => ({
		state: document.body.dataset.state,
		summary: document.getElementById("summary").textContent,
		listing: document.getElementById("listing").textContent,
		errors: document.getElementById("errors").textContent
	}));
}

// Clicks Next and waits for the next page, or for the failed state.
async function next_page(page) {
	const number = await page.evaluate(() => Number(document.body.dataset.page));
	await page.click("#next");
	await page.waitForFunction((n) => Number(document.body.dataset.page) === n ||
		document.body.dataset.state === "failed", {timeout: 20000}, number + 1);
	return page.evaluate(() => ({
		number: Number(document.body.dataset.page),
		state: document.body.dataset.state,
		errors: document.getElementById("errors").textContent
	}));
}

async function main() {
	const browser = await puppeteer.launch({
		executablePath: config.chromium,
		headless: true,
		args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--lang=en"]
	});
	try {
		const session = await browser.target().createCDPSession();
		await session.send("Browser.setDownloadBehavior",
			{behavior: "allow", downloadPath: config.downloads});
		const requests = [];
		const page = await open_page(browser, requests);
		await page.setViewport({width: 1100, height: 900});
		for (const source of config.sources) {
			const shown = await give_measured(browser, page, source);
			const listing = source.expected ? fs.readFileSync(source.expected) : expected;
			check(shown.state === "listed", source.name + ": listed", shown.state + ", " + shown.summary +
			      " " + shown.errors);
			for (const label of ["問題：1", "○：", "×："])
				check(shown.listing.includes(label), source.name + ": shows " + label);
			const saved = path.join(config.downloads, "pavend-listing.txt");
			fs.rmSync(saved, {force: true});
			await page.click("#save-raw");
			const bytes = await wait_for_file(config.downloads, "pavend-listing.txt", 20000);
			check(bytes !== null && Buffer.compare(bytes, listing) === 0,
			      source.name + ": raw save is the expected listing",
			      bytes === null ? "no file saved" : bytes.length + " bytes, want " + listing.length);
			if (source === config.sources[0]) {
				fs.rmSync(path.join(config.downloads, "pavend-listing-utf8.txt"), {force: true});
				await page.click("#save-utf8");
				const text = await wait_for_file(config.downloads, "pavend-listing-utf8.txt", 20000);
				check(text !== null && text.toString("utf8").startsWith("問題：1\nq0 あいう\n"),
				      source.name + ": UTF-8 save begins with 問題：1 and the decoded question");
				check(text !== null && text.toString("utf8").includes("\t×：w1\uFFFD\n"),
				      source.name + ": UTF-8 save has U+FFFD for an undefined byte");
				if (config.screenshot) {
					await page.evaluate(() => window.scrollTo(0, 0));
					await page.screenshot({path: config.screenshot, fullPage: false});
				}
				for (let i = 0; i < config.pages.length; i++) {
					const shown = await next_page(page);
					const same = await page.evaluate((encoded) => {
						const bytes = Uint8Array.from(atob(encoded), (c) => c.charCodeAt(0));
						return new TextDecoder("shift_jis").decode(bytes) ===
							document.getElementById("listing").textContent;
					}, config.pages[i]);
					check(shown.number === i + 2 && same, source.name + ": page " + (i + 2) +
					      " shows the listing of its records", JSON.stringify(shown));
				}
			}
		}
		// The drive cases, as the program meets them: the same listing, the
		// same lines.
		for (const row of config.drive_rows) {
			const shown = await give_measured(browser, page, row);
			check(shown.errors === row.errors, row.name + ": its lines", JSON.stringify(shown.errors));
			if (row.summary) {
				check(shown.summary === row.summary, row.name + ": says where it looked", shown.summary);
				continue;
			}
			fs.rmSync(path.join(config.downloads, "pavend-listing.txt"), {force: true});
			await page.click("#save-raw");
			const bytes = await wait_for_file(config.downloads, "pavend-listing.txt", 20000);
			check(bytes !== null && Buffer.compare(bytes, fs.readFileSync(row.expected)) === 0,
			      row.name + ": raw save is the listing", bytes === null ? "no file saved" : bytes.length + " bytes");
		}
		for (const broken of config.broken) {
			const shown = await give_measured(browser, page, broken);
			check(shown.state === "failed", broken.name + ": failed", shown.state);
			check(broken.error.every((piece) => shown.errors.includes(piece)), broken.name + ": shows its error",
			      JSON.stringify(shown.errors));
		}
		for (const empty of config.empty) {
			const shown = await give(page, empty);
			check(shown.state === "listed" && shown.summary === empty.summary && shown.errors === "",
			      empty.name + ": says where it looked", JSON.stringify(shown));
		}
		{
			const gone = config.gone;
			const listed = await give(page, gone);
			fs.rmSync(gone.remove);
			const shown = await next_page(page);
			check(listed.state === "listed" && shown.state === "failed" &&
			      shown.errors.includes(gone.error), gone.name + ": a page asked for then fails",
			      JSON.stringify(shown));
			// A save lists the whole again: it meets the same error, and
			// saves nothing.
			await page.click("#save-raw");
			await page.waitForFunction(() => document.getElementById("summary").textContent
				.startsWith("Not saved"), {timeout: 20000});
			const errors = await page.evaluate(() => document.getElementById("errors").textContent);
			check(errors.split(gone.error).length === 3 && errors.endsWith("\n") &&
			      errors.trim().split("\n").every((line) => line.startsWith(gone.error)),
			      gone.name + ": a save then fails, with its error line whole", JSON.stringify(errors));
		}
		check(requests.length === 0, "no request leaves the page", requests.join(", "));
	} finally {
		await browser.close();
	}
	process.exitCode = failures ? 1 : 0;
}

main().catch((error) => {
	console.log("FAIL: " + (error.stack || error));
	process.exitCode = 1;
});

// SPDX-License-Identifier: ISC
// Drives the page from file:// in one browser engine: headless Chromium and
// Firefox through puppeteer-core (CDP, WebDriver BiDi), WebKitGTK's
// MiniBrowser through classic WebDriver (webdriver.js). Gives it each source
// of one collection that the engine can be given, compares the raw save
// with the expected bytes and the text shown with the expected listing as
// the engine decodes it, looks for the decoded labels, and gives it broken
// images. Any request other than the page itself fails the run.
//
//     node browser_test.js CONFIG.json
//
// CONFIG: {engine (chromium, firefox or webkit), browser (its executable;
// for webkit, MiniBrowser), driver (webkit: WebKitWebDriver), page,
// downloads, expected (a file), pages (the listing of each page after the
// first, base64), sources: [{name, folder | image | drop (a list of
// paths), slices, expected (a file, where not the one listing), first (the
// first page's listing, base64), renderer_mib}], broken: [{name, image,
// error (the pieces its errors hold), renderer_mib, seconds}], empty:
// [{name, image | drop, summary}], gone: {name, folder, remove (a file),
// error}, drive_rows: [{name, image, expected (a file of the listing) or
// summary, first, errors (the pane's text)}], exports: {name, image, files:
// [{name (as the drive spells it), bytes (base64)}]}, screenshot (or null)}.
// renderer_mib: how much the renderer's peak memory may grow while the
// source is listed; seconds: how long it may take.
// What an engine cannot be given (a folder, a drop, where its protocol
// cannot hand the page one) is named in a "skip: ..." line.
// Prints one line per check, "ok: ..." or "FAIL: ...", and exits 1 on any
// failure.
"use strict";

const fs = require("fs");
const path = require("path");
const url = require("url");
const puppeteer = require("puppeteer-core");
const webdriver = require("./webdriver.js");

const config = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
const expected = fs.readFileSync(config.expected);
let failures = 0;

function check(ok, what, detail) {
	console.log((ok ? "ok: " : "FAIL: ") + what + (ok || !detail ? "" : ": " + detail));
	if (!ok)
		failures++;
}

function sleep(ms) {
	return new Promise((done) => setTimeout(done, ms));
}

// Each engine: how it is driven, what its protocol can give the page, and
// which of the browser's processes run pages (their command line, its
// arguments joined by spaces: Chromium's and Firefox's children write
// theirs over as one).
const ENGINES = {
	chromium: {
		protocol: "CDP", folders: true, drops: true, launch: launch_chromium,
		renderer: (line) => line.includes(" --type=renderer ")
	},
	firefox: {
		protocol: "WebDriver BiDi", folders: false, drops: false, launch: launch_firefox,
		renderer: (line) => / -contentproc .* tab$/.test(line)
	},
	webkit: {
		protocol: "WebDriver", folders: false, drops: false, launch: launch_webkit,
		renderer: (line) => /^\S*\/WebKitWebProcess( |$)/.test(line)
	}
};
const engine = ENGINES[config.engine];

// Headless Chromium, its downloads put in config.downloads.
async function launch_chromium() {
	const browser = await puppeteer.launch({
		executablePath: config.browser,
		headless: true,
		args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--lang=en"]
	});
	const session = await browser.target().createCDPSession();
	await session.send("Browser.setDownloadBehavior", {behavior: "allow", downloadPath: config.downloads});
	return {page: await browser.newPage(), pid: browser.process().pid, version: await browser.version(),
		close: () => browser.close()};
}

// Headless Firefox, which saves into config.downloads without asking.
async function launch_firefox() {
	const browser = await puppeteer.launch({
		browser: "firefox",
		executablePath: config.browser,
		headless: true,
		extraPrefsFirefox: {
			"browser.download.dir": config.downloads,
			"browser.download.folderList": 2,
			"browser.download.useDownloadDir": true,
			"browser.download.always_ask_before_handling_new_types": false,
			"browser.download.alwaysOpenPanel": false,
			"browser.download.start_downloads_in_tmp_dir": false,
			"intl.accept_languages": "en"
		}
	});
	return {page: await browser.newPage(), pid: browser.process().pid, version: await browser.version(),
		close: () => browser.close()};
}

// MiniBrowser under WebKitWebDriver (on the display the runner gives),
// with a home of its own whose download folder is config.downloads.
async function launch_webkit() {
	const home = path.join(path.dirname(config.downloads), "webkit-home");
	fs.mkdirSync(path.join(home, ".config"), {recursive: true});
	fs.writeFileSync(path.join(home, ".config", "user-dirs.dirs"),
		"XDG_DOWNLOAD_DIR=" + JSON.stringify(config.downloads) + "\n");
	const env = Object.assign({}, process.env,
		{HOME: home, XDG_CONFIG_HOME: path.join(home, ".config"), NO_AT_BRIDGE: "1"});
	return webdriver.start({driver: config.driver, binary: config.browser, args: ["--automation"], env: env});
}

// The file that a save made, once want(bytes) holds of it, or what it held
// when time ran out (null: nothing). An engine writes it in place or
// beside it (Chromium's .crdownload, Firefox's .part), so its bytes are
// looked at until they are the ones wanted.
async function wait_for_file(name, want, timeout) {
	const full = path.join(config.downloads, name);
	const until = Date.now() + timeout;
	let bytes = null;
	while (Date.now() < until) {
		if (fs.existsSync(full)) {
			bytes = fs.readFileSync(full);
			if (want(bytes))
				return bytes;
		}
		await sleep(50);
	}
	return bytes;
}

// Clicks the save button and waits for its file; where none comes, says
// what the folder and the page hold.
async function save(page, button, name, want) {
	fs.rmSync(path.join(config.downloads, name), {force: true});
	await page.click(button);
	const bytes = await wait_for_file(name, want, 20000);
	if (bytes === null)
		console.log("no " + name + ": the folder holds " + JSON.stringify(fs.readdirSync(config.downloads)) +
		            "; the page says " + JSON.stringify(await page.evaluate(() =>
		            	[document.getElementById("summary").textContent, window.pavend_test_downloads])));
	return bytes;
}

// The processes of the browser (below pid) that run pages, found through
// /proc.
function renderers(pid) {
	const parents = new Map();
	for (const name of fs.readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
		try {
			const stat = fs.readFileSync("/proc/" + name + "/stat", "utf8");
			parents.set(name, stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
		} catch (e) {
			// gone already
		}
	}
	const root = String(pid);
	const below = (name) => name !== undefined && (name === root || below(parents.get(name)));
	return Array.from(parents.keys()).filter((name) => {
		try {
			const line = fs.readFileSync("/proc/" + name + "/cmdline", "latin1").split("\0").join(" ").trim();
			return below(parents.get(name)) && engine.renderer(line);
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
	const pids = renderers(browser.pid), before = new Map();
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
		      source.renderer_mib + " MiB (" + mib.toFixed(1) + " MiB, the most of " + count + ")",
		      count + " renderers");
	if (source.seconds)
		check(seconds <= source.seconds, source.name + ": listed within " + source.seconds + " s (" +
		      seconds.toFixed(1) + " s)");
	return shown;
}

// Whether the engine's protocol can give the page source; if not, says so.
function can_give(source) {
	const lacks = source.folder && !engine.folders ? "a folder" : source.drop && !engine.drops ? "a drop" : null;
	if (lacks)
		console.log("skip: " + source.name + ": " + config.engine + " cannot be given " + lacks + " over " +
		            engine.protocol);
	return lacks === null;
}

// Polls fn in the page until it is true: by evaluate, not puppeteer's
// waitForFunction, which in Firefox 140 runs as an eval that the page's
// Content-Security-Policy refuses. options: {timeout}.
async function wait_until(page, fn, options, ...args) {
	const timeout = (options && options.timeout) || 30000;
	const until = Date.now() + timeout;
	for (;;) {
		const result = await page.evaluate(fn, ...args);
		if (result)
			return result;
		if (Date.now() > until)
			throw new Error("waiting failed: " + timeout + " ms exceeded (" + fn.toString() + ")");
		await new Promise((done) => setTimeout(done, 50));
	}
}

// The page, ready; requests (where puppeteer sees them) and errors go into
// requests, and the page keeps a list of what it was refused or threw.
async function open_page(browser, requests) {
	const page = browser.page;
	const page_url = url.pathToFileURL(config.page).href;
	if (page.on) {
		page.on("request", (request) => {
			const where = request.url();
			if (where !== page_url && !where.startsWith("blob:") && !where.startsWith("data:"))
				requests.push(where);
		});
		page.on("pageerror", (error) => requests.push("page error: " + error.message));
	}
	await page.goto(page_url);
	await wait_until(page, () => document.body.dataset.state === "ready");
	await page.evaluate(() => {
		const seen = window.pavend_test_seen = [];
		window.addEventListener("error", (event) => seen.push("page error: " + event.message));
		window.addEventListener("unhandledrejection", (event) => seen.push("unhandled: " + event.reason));
		document.addEventListener("securitypolicyviolation", (event) => seen.push("refused: " + event.blockedURI));
		// The downloads the page asks for: a link clicked.
		window.pavend_test_downloads = [];
		document.addEventListener("click", (event) => {
			if (event.target.download)
				window.pavend_test_downloads.push(event.target.download);
		}, true);
	});
	return page;
}

// What the page was refused or threw, and what it fetched but itself.
function seen_by_page(page) {
	return page.evaluate((page_url) => window.pavend_test_seen.concat(performance.getEntriesByType("resource")
		.map((entry) => entry.name)
		.filter((name) => name !== page_url && !/^(blob|data):/.test(name))),
	url.pathToFileURL(config.page).href);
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
	await wait_until(page, () => ["listed", "failed"].includes(document.body.dataset.state),
		{timeout: 60000});
	return page.evaluate(() => ({
		state: document.body.dataset.state,
		summary: document.getElementById("summary").textContent,
		listing: document.getElementById("listing").textContent,
		errors: document.getElementById("errors").textContent
	}));
}

// Whether the listing shown comes to be the bytes (base64) as the engine
// decodes them from Shift-JIS.
async function shows(page, encoded) {
	try {
		await wait_until(page, (encoded) => {
			const bytes = Uint8Array.from(atob(encoded), (c) => c.charCodeAt(0));
			return new TextDecoder("shift_jis").decode(bytes) === document.getElementById("listing").textContent;
		}, {timeout: 10000}, encoded);
		return true;
	} catch (e) {
		return false;
	}
}

// Clicks Next and waits for the next page, or for the failed state.
async function next_page(page) {
	const number = await page.evaluate(() => Number(document.body.dataset.page));
	await page.click("#next");
	await wait_until(page, (n) => Number(document.body.dataset.page) === n ||
		document.body.dataset.state === "failed", {timeout: 20000}, number + 1);
	return page.evaluate(() => ({
		number: Number(document.body.dataset.page),
		state: document.body.dataset.state,
		errors: document.getElementById("errors").textContent
	}));
}

// The first source given: its UTF-8 save, a screenshot, and the pages after
// the first.
async function walk_pages(page, source) {
	const text = await save(page, "#save-utf8", "pavend-listing-utf8.txt",
		(bytes) => bytes.toString("utf8").includes("\t×：w1\uFFFD\n"));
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

// The exports of files ([{name, bytes (base64)}], in the order listed), as
// the page must save them, made here from the records' bytes: every record
// from byte 112 on until one whose question begins with a NUL or the file
// ends inside a question (bytes past a file's end count as NULs), each
// text to its first NUL, decoded from Shift-JIS by itself.
function expected_exports(files) {
	const decoder = new TextDecoder("shift_jis");
	const fields = [[0, 128], [128, 32], [160, 32], [192, 32], [224, 32]];
	const rows = [];
	for (const file of files) {
		const bytes = Buffer.from(file.bytes, "base64");
		for (let at = 112, index = 1; at + 128 <= bytes.length && bytes[at] !== 0; at += 256, index++) {
			const record = Buffer.alloc(256);
			bytes.copy(record, 0, at, at + 256);
			const texts = fields.map(([start, size]) => {
				const text = record.subarray(start, start + size);
				return decoder.decode(text.subarray(0, text.indexOf(0) < 0 ? size : text.indexOf(0)));
			});
			rows.push({cells: [String(rows.length + 1), file.name, String(index)].concat(texts),
				bytes: bytes.subarray(at, at + 256)});
		}
	}
	const names = ["Number", "Question file", "Record", "Question", "Correct answer", "Wrong answer 1",
		"Wrong answer 2", "Wrong answer 3"];
	const html = (cell) => cell.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
		.replace(/"/g, "&quot;").replace(/\t/g, "&#9;").replace(/\r\n|\r|\n/g, "<br>");
	const quoted = (cells) => cells.map((cell) => '"' + cell.split('"').join('""') + '"').join(",") + "\r\n";
	const xml = (cells) => "<Row>" + cells.map((cell) => '<Cell><Data ss:Type="String">' +
		cell.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/\r/g, "&#13;")
			.replace(/[\x00-\x08\x0b\x0c\x0e-\x1f]/g, "\uFFFD") + "</Data></Cell>").join("") + "</Row>\n";
	return {
		tsv: "#separator:tab\n#html:true\n#columns:" + names.join("\t") + "\n" +
			rows.map((row) => row.cells.map(html).join("\t") + "\n").join(""),
		csv: "\uFEFF" + quoted(names) + rows.map((row) => quoted(row.cells)).join(""),
		xml: '<?xml version="1.0" encoding="UTF-8"?>\n<?mso-application progid="Excel.Sheet"?>\n' +
			'<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet"' +
			' xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">\n' +
			'<Worksheet ss:Name="Questions">\n<Table>\n' + xml(names) + rows.map((row) => xml(row.cells)).join("") +
			"</Table>\n</Worksheet>\n</Workbook>\n",
		// Compared as parsed.
		json: rows.map((row) => ({number: Number(row.cells[0]), file: row.cells[1], record: Number(row.cells[2]),
			question: row.cells[3], correct: row.cells[4], wrong: row.cells.slice(5),
			bytes: row.bytes.toString("hex")}))
	};
}

// Each export of config.exports saved, against the one made here.
async function check_exports(browser, page) {
	const source = config.exports;
	const shown = await give_measured(browser, page, source);
	check(shown.state === "listed", source.name + ": listed", shown.state + ", " + shown.summary);
	const want = expected_exports(source.files);
	for (const kind of ["tsv", "csv", "xml", "json"]) {
		const name = "pavend-questions." + kind;
		const same = (bytes) => {
			const text = bytes.toString("utf8");
			if (kind !== "json")
				return text === want[kind];
			try {
				return JSON.stringify(JSON.parse(text)) === JSON.stringify(want.json);
			} catch (e) {
				return false;
			}
		};
		const bytes = await save(page, "#save-" + kind, name, same);
		check(bytes !== null && same(bytes), source.name + ": " + name + " holds the rows made from the records",
		      bytes === null ? "no file saved" : JSON.stringify(bytes.toString("utf8").slice(0, 2000)));
	}
}

async function main() {
	const browser = await engine.launch();
	try {
		console.log("engine: " + config.engine + " (" + browser.version + ") over " + engine.protocol);
		const requests = [];
		const page = await open_page(browser, requests);
		// Firefox 140's BiDi cannot set one; the size matters only for
		// Chromium's screenshot.
		await page.setViewport({width: 1100, height: 900}).catch(() => {});
		// The read path bytes.js takes here: a BYOB reader where Blob.stream()
		// is a byte stream, else a copy of each chunk.
		console.log("memory path: " + await page.evaluate(() => {
			try {
				new Blob([new Uint8Array(1)]).stream().getReader({mode: "byob"});
				return "BYOB byte streams, read into the one buffer";
			} catch (e) {
				return "a copy per part (Blob.stream() is no byte stream: " + e.message + ")";
			}
		}));
		let walked = false;
		for (const source of config.sources) {
			if (!can_give(source))
				continue;
			const shown = await give_measured(browser, page, source);
			const listing = source.expected ? fs.readFileSync(source.expected) : expected;
			check(shown.state === "listed", source.name + ": listed", shown.state + ", " + shown.summary +
			      " " + shown.errors);
			// The first page may still be on its way when the state says
			// listed (it is listed again to be shown): its labels are looked
			// for once it is in place.
			check(await shows(page, source.first), source.name + ": shows its first page as " +
			      config.engine + " decodes it");
			const text = await page.evaluate(() => document.getElementById("listing").textContent);
			for (const label of ["問題：1", "○：", "×："])
				check(text.includes(label), source.name + ": shows " + label);
			const bytes = await save(page, "#save-raw", "pavend-listing.txt",
				(bytes) => Buffer.compare(bytes, listing) === 0);
			check(bytes !== null && Buffer.compare(bytes, listing) === 0,
			      source.name + ": raw save is the expected listing",
			      bytes === null ? "no file saved" : bytes.length + " bytes, want " + listing.length);
			if (!walked) {
				walked = true;
				await walk_pages(page, source);
			}
		}
		await check_exports(browser, page);
		// The drive cases, as the program meets them: the same listing, the
		// same lines.
		for (const row of config.drive_rows) {
			const shown = await give_measured(browser, page, row);
			check(shown.errors === row.errors, row.name + ": its lines", JSON.stringify(shown.errors));
			if (row.summary) {
				check(shown.summary === row.summary, row.name + ": says where it looked", shown.summary);
				continue;
			}
			check(await shows(page, row.first), row.name + ": shows its listing as " + config.engine +
			      " decodes it");
			const want = fs.readFileSync(row.expected);
			const bytes = await save(page, "#save-raw", "pavend-listing.txt",
				(bytes) => Buffer.compare(bytes, want) === 0);
			check(bytes !== null && Buffer.compare(bytes, want) === 0,
			      row.name + ": raw save is the listing", bytes === null ? "no file saved" : bytes.length + " bytes");
		}
		for (const broken of config.broken) {
			const shown = await give_measured(browser, page, broken);
			check(shown.state === "failed", broken.name + ": failed", shown.state);
			check(broken.error.every((piece) => shown.errors.includes(piece)), broken.name + ": shows its error",
			      JSON.stringify(shown.errors));
		}
		for (const empty of config.empty) {
			if (!can_give(empty))
				continue;
			const shown = await give(page, empty);
			check(shown.state === "listed" && shown.summary === empty.summary && shown.errors === "",
			      empty.name + ": says where it looked", JSON.stringify(shown));
		}
		if (can_give(config.gone)) {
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
			await wait_until(page, () => document.getElementById("summary").textContent
				.startsWith("Not saved"), {timeout: 20000});
			const errors = await page.evaluate(() => document.getElementById("errors").textContent);
			check(errors.split(gone.error).length === 3 && errors.endsWith("\n") &&
			      errors.trim().split("\n").every((line) => line.startsWith(gone.error)),
			      gone.name + ": a save then fails, with its error line whole", JSON.stringify(errors));
		}
		const seen = requests.concat(await seen_by_page(page));
		check(seen.length === 0, "no request leaves the page, and the page throws nothing", seen.join(", "));
	} finally {
		await browser.close();
	}
	process.exitCode = failures ? 1 : 0;
}

main().catch((error) => {
	console.log("FAIL: " + (error.stack || error));
	process.exitCode = 1;
});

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
// [{name, image | drop, summary}], gone: [{name, folder | image, remove (a
// file), error (what the module's lines begin with), line (the page's)}],
// drive_rows: [{name, image, expected (a file of the listing) or summary,
// first, errors (the pane's text)}], series: [{name, folder | image,
// first}] (given one after another), stalled (names of sources given again
// with every Blob stream stuck), broken_read (the name of a broken source
// that lists a page and an error: the phone's), screenshot (or null: where
// Chromium's screenshots go, the others beside it), exports: {name, image,
// files: [{name (as the drive spells it), bytes (base64)}]}.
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
		protocol: "CDP", folders: true, drops: true, layouts: true, launch: launch_chromium,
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
		// The saves are checked as downloads; where the browser could write
		// a file the user picks instead, the page is tested with a stand-in
		// picker (picked_saves), since no driver can answer the real one.
		window.showSaveFilePicker = undefined;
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

// What the page holds when its state changes, with the page's number
// (null: none); the listing's text is kept only once listed or failed.
async function give(page, source, timeout) {
	// Only the run of this source sets the state again.
	// slices: the files are read and listed in parts of 1000 bytes (three
	// records), so that the listing is made of many runs, and parts meet
	// the end record and a file that ends inside a record; a file in runs
	// of an image is read by spans of 3000 bytes, each of a sector or two
	// of a D88, the later one often before the earlier in the image.
	await page.evaluate((slices) => {
		document.body.dataset.state = "given";
		window.pavend_slice_bytes = slices ? 1000 : undefined;
		window.pavend_span_bytes = slices ? 3000 : undefined;
		// The same file given again is a change too.
		document.getElementById("folder").value = document.getElementById("image").value = "";
		const flips = window.pavend_test_flips = [];
		if (window.pavend_test_observer)
			window.pavend_test_observer.disconnect();
		window.pavend_test_observer = new MutationObserver(() => {
			const state = document.body.dataset.state;
			flips.push({state: state, page: document.body.dataset.page || null,
				listing: ["listed", "failed"].includes(state) ?
					document.getElementById("listing").textContent : null});
		});
		window.pavend_test_observer.observe(document.body, {attributes: true, attributeFilter: ["data-state"]});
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
		{timeout: timeout || 60000});
	return page.evaluate(() => ({
		state: document.body.dataset.state,
		summary: document.getElementById("summary").textContent,
		listing: document.getElementById("listing").textContent,
		errors: document.getElementById("errors").textContent,
		flips: window.pavend_test_flips
	}));
}

// Whether the state said listed (or failed, with errors) only once the
// first page was in place (the listing that the page shows now, which
// shows() has checked), as page 1, and the page before it was forgotten
// while the source was read.
async function in_place(page, shown) {
	const now = await page.evaluate(() => document.getElementById("listing").textContent);
	const working = shown.flips.find((flip) => flip.state === "working");
	const listed = shown.flips[shown.flips.length - 1];
	return Boolean(working && working.page === null && listed && listed.page === "1" &&
		listed.listing !== "" && listed.listing === now);
}

// The disabled state of the buttons, by id.
function disabled(page) {
	return page.evaluate(() => Object.fromEntries(Array.from(document.querySelectorAll("nav button, .saves button"),
		(button) => [button.id, button.disabled])));
}

function press(page, key) {
	return page.keyboard.press(key);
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
	// Each turn from the end of the page before, the window scrolled to its
	// foot: the page shown must be its records' listing from its first line,
	// with the top of the listing on the screen. Typing in the page number
	// (where the last turn leaves the focus) turns no page.
	const listings = [source.first].concat(config.pages);
	const turns = [
		{how: "the key ]", number: 2, turn: () => press(page, "]")},
		{how: "Next", number: 3, turn: () => page.click("#next")},
		{how: "the key [", number: 2, turn: () => press(page, "[")},
		{how: "Previous", number: 1, turn: () => page.click("#previous")},
		{how: "g, 3 and Enter", number: 3, turn: async () => {
			for (const key of ["g", "3", "Enter"])
				await press(page, key);
		}},
		{how: "] typed in the page number", number: 3, stays: true, turn: async () => {
			await press(page, "]");
			await sleep(500);
		}}
	];
	for (const turn of turns) {
		await page.evaluate(() => {
			const listing = document.getElementById("listing");
			listing.scrollTop = listing.scrollHeight;
			window.scrollTo(0, document.documentElement.scrollHeight);
		});
		await turn.turn();
		let shown;
		try {
			shown = await wait_until(page, (number, encoded) => {
				const listing = document.getElementById("listing");
				const text = new TextDecoder("shift_jis").decode(Uint8Array.from(atob(encoded),
					(c) => c.charCodeAt(0)));
				if (Number(document.body.dataset.page) !== number || listing.textContent !== text)
					return false;
				const top = listing.getBoundingClientRect().top;
				return {scroll: listing.scrollTop, top: top, in_view: top >= 0 && top < window.innerHeight};
			}, {timeout: 20000}, turn.number, listings[turn.number - 1]);
		} catch (e) {
			shown = {page: await page.evaluate(() => document.body.dataset.page), error: e.message};
		}
		if (turn.stays)
			check(shown.scroll > 0, source.name + ": " + turn.how + " leaves page " + turn.number + " as it was",
			      JSON.stringify(shown));
		else
			check(shown.scroll === 0 && shown.in_view, source.name + ": " + turn.how + " shows page " +
			      turn.number + ", the listing of its records from its first line, in view", JSON.stringify(shown));
	}
}

// Files (or an image) listed, then gone: the next page fails and says so in
// one line, which turns after it do not repeat, as nothing is left to turn
// or save; a save instead of the turn says it the same way.
async function files_gone(page, gone) {
	const kept = fs.readFileSync(gone.remove);
	const listed = await give(page, gone);
	fs.rmSync(gone.remove);
	const shown = await next_page(page);
	await press(page, "]");
	await page.evaluate(() => document.getElementById("go-to").requestSubmit());
	await sleep(500);
	const after = await page.evaluate(() => ({page: document.body.dataset.page,
		errors: document.getElementById("errors").textContent}));
	let buttons = await disabled(page);
	check(listed.state === "listed" && shown.state === "failed" && after.page === "1" &&
	      after.errors.split(gone.line).length === 2 && after.errors.endsWith(gone.line) &&
	      (!gone.error || after.errors.startsWith(gone.error)) && Object.values(buttons).every(Boolean),
	      gone.name + ": the next page says once that the files are gone, and nothing is left to turn or save",
	      JSON.stringify([listed.state, shown.state, after, buttons]));
	fs.writeFileSync(gone.remove, kept);
	await give(page, gone);
	fs.rmSync(gone.remove);
	await page.click("#save-raw");
	let summary = "";
	try {
		summary = await wait_until(page, () => document.getElementById("summary").textContent
			.startsWith("Not saved") && document.getElementById("summary").textContent, {timeout: 20000});
	} catch (e) {
		// told below
	}
	const errors = await page.evaluate(() => document.getElementById("errors").textContent);
	buttons = await disabled(page);
	check(summary.includes("choose the collection again") && errors.split(gone.line).length === 2 &&
	      errors.endsWith(gone.line) && (!gone.error || errors.trim().split("\n").slice(0, -1)
	      .every((line) => line.startsWith(gone.error))) && Object.values(buttons).every(Boolean),
	      gone.name + ": a save then saves nothing and says so once, with the module's lines whole",
	      JSON.stringify([summary, errors, buttons]));
	fs.writeFileSync(gone.remove, kept);
}

// Sources given again with every Blob stream stuck (the page's own
// streams are made before): each file is read on by slices, with a line
// that says so, the stuck stream cancelled, and the listing and its save as
// before.
async function stalled(page) {
	const line = /^pavend: .*: the browser's stream of it stopped; read on a piece at a time$/;
	for (const name of config.stalled) {
		const source = config.sources.find((source) => source.name === name);
		if (!can_give(source))
			continue;
		await page.evaluate(() => {
			window.pavend_stuck_ms = 200;
			window.pavend_test_cancelled = 0;
			window.pavend_test_stream = Blob.prototype.stream;
			Blob.prototype.stream = function () {
				const never = {pull: () => new Promise(() => {}), cancel: () => {
					window.pavend_test_cancelled++;
				}};
				try {
					return new ReadableStream(Object.assign({type: "bytes"}, never));
				} catch (e) {
					return new ReadableStream(never);
				}
			};
		});
		let shown, bytes = null;
		try {
			shown = await give(page, source);
			bytes = await save(page, "#save-raw", "pavend-listing.txt",
				(bytes) => Buffer.compare(bytes, expected_of(source)) === 0);
		} finally {
			shown = Object.assign(shown || {}, await page.evaluate(() => {
				Blob.prototype.stream = window.pavend_test_stream;
				window.pavend_stuck_ms = undefined;
				return {errors: document.getElementById("errors").textContent,
					cancelled: window.pavend_test_cancelled};
			}));
		}
		const lines = shown.errors.trim().split("\n");
		check(shown.state === "listed" && lines.every((text) => line.test(text)) &&
		      shown.cancelled >= lines.length && bytes !== null &&
		      Buffer.compare(bytes, expected_of(source)) === 0,
		      source.name + ", its streams stuck: listed and saved by slices, " + lines.length +
		      " streams given up and cancelled, each said", JSON.stringify([shown.state, shown.errors,
		      shown.cancelled, bytes && bytes.length]));
	}
}

function expected_of(source) {
	return source.expected ? fs.readFileSync(source.expected) : expected;
}

// One tab, one collection after another: each listed within 10 s, its
// first page in place. Streams given up on the way are counted.
async function series(page) {
	const late = [];
	let slowest = 0, given_up = 0;
	for (const item of config.series) {
		if (!can_give(item))
			return;
		const began = Date.now();
		let shown;
		try {
			shown = await give(page, item, 15000);
		} catch (e) {
			shown = {state: "not listed in 15 s", flips: []};
		}
		const seconds = (Date.now() - began) / 1000;
		slowest = Math.max(slowest, seconds);
		if (shown.errors)
			given_up += shown.errors.split("\n").filter((line) => line.includes("stream of it stopped")).length;
		if (shown.state !== "listed" || seconds > 10 || !(await shows(page, item.first)) ||
		    !(await in_place(page, shown)))
			late.push(item.name + ": " + shown.state + " in " + seconds.toFixed(1) + " s");
	}
	check(late.length === 0, config.series.length + " collections in a row in one tab, each listed within 10 s " +
	      "with its first page in place (the slowest in " + slowest.toFixed(1) + " s; " + given_up +
	      " streams given up)", late.join("; "));
}

// Chromium's viewport and media: a phone, the wide screen, dark and light,
// and print. Screenshots of each go beside config.screenshot.
async function layouts(page) {
	const shot = async (name) => {
		if (config.screenshot)
			await page.screenshot({path: config.screenshot.replace(/\.png$/, "") + "-" + name + ".png"});
	};
	const dark = (on) => page.emulateMediaFeatures([{name: "prefers-color-scheme", value: on ? "dark" : "light"}]);
	// A phone, given a collection that lists a page and then meets an
	// error: the listing comes into view and fills the screen, the errors
	// follow it, before the note, and the summary leads to them.
	await page.setViewport({width: 390, height: 844});
	await page.evaluate(() => window.scrollTo(0, 0));
	const broken = config.broken.find((source) => source.name === config.broken_read);
	await give(page, broken);
	const phone = await page.evaluate(() => {
		const box = (selector) => document.querySelector(selector).getBoundingClientRect();
		return {top: box("#listing").top, height: box("#listing").height, bottom: box("#listing").bottom,
			view: window.innerHeight, errors: box("#errors-heading").top, note: box(".note").top,
			link: document.querySelector("#summary a[href='#errors-heading']") !== null};
	});
	check(phone.top >= 0 && phone.top < phone.view / 4 && phone.height >= 0.7 * phone.view,
	      "a phone: once listed, the listing is in view and fills the screen", JSON.stringify(phone));
	check(phone.link && phone.errors < phone.note && phone.errors - phone.bottom < phone.view / 2,
	      "a phone: the errors follow the listing, before the note, and the summary leads to them",
	      JSON.stringify(phone));
	await shot("phone-light");
	await dark(true);
	// Light text, and errors light enough to read on the dark ground.
	const lightness = await page.evaluate(() => [document.body, document.getElementById("errors")].map((element) => {
		const [r, g, b] = getComputedStyle(element).color.match(/\d+/g).map(Number);
		return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
	}));
	check(lightness[0] > 0.7 && lightness[1] > 0.4, "dark mode: the text and the errors light on the dark ground",
	      JSON.stringify(lightness));
	await shot("phone-dark");
	await dark(false);
	// The wide screen, and print: the whole page shown, every block laid
	// out, none of the controls.
	await page.setViewport({width: 1280, height: 800});
	await page.evaluate(() => window.scrollTo(0, 0));
	await give(page, config.sources[0]);
	await shows(page, config.sources[0].first);
	await shot("wide-light");
	await dark(true);
	await shot("wide-dark");
	await dark(false);
	await page.emulateMediaType("print");
	const printed = await page.evaluate(() => {
		const listing = document.getElementById("listing"), style = getComputedStyle(listing);
		return {max_height: style.maxHeight, overflow: style.overflowY,
			clipped: listing.scrollHeight > listing.clientHeight + 1,
			hidden_blocks: Array.from(listing.children).filter((block) =>
				getComputedStyle(block).contentVisibility !== "visible").length,
			blocks: listing.children.length,
			controls: Array.from(document.querySelectorAll("button, input, fieldset, .keys, .note"))
				.filter((element) => element.getClientRects().length !== 0).map((element) => element.id ||
					element.className || element.tagName)};
	});
	await page.emulateMediaType(null);
	check(printed.max_height === "none" && printed.overflow === "visible" && !printed.clipped &&
	      printed.blocks > 0 && printed.hidden_blocks === 0 && printed.controls.length === 0,
	      "print: the whole page shown, every block laid out, none of the controls", JSON.stringify(printed));
	// Its 4,000 lines take some 80 sheets; the listing's box alone, one.
	const sheets = (Buffer.from(await page.pdf()).toString("latin1").match(/\/Type\s*\/Page[^s]/g) || []).length;
	check(sheets >= 50, "print: the 500 questions of the page shown on " + sheets + " sheets");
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

// A query put in the search field and Enter pressed there; what the page
// then shows.
async function search_for(page, query, fold) {
	await page.evaluate((query, fold) => {
		document.getElementById("search").value = query;
		document.getElementById("fold-width").checked = fold;
		document.body.dataset.searchState = "asked";
	}, query, fold);
	await page.evaluate(() => document.getElementById("search").focus());
	await press(page, "Enter");
	await wait_until(page, () => ["done", "failed"].includes(document.body.dataset.searchState),
		{timeout: 20000});
	return search_shown(page);
}

function search_shown(page) {
	return page.evaluate(() => {
		const listing = document.getElementById("listing");
		const current = listing.querySelector("mark.current");
		const box = listing.getBoundingClientRect();
		const at = current ? current.getBoundingClientRect() : null;
		return {
			state: document.body.dataset.searchState, hits: Number(document.body.dataset.hits),
			page: Number(document.body.dataset.page), count: document.getElementById("hit-count").textContent,
			marks: Array.from(listing.querySelectorAll("mark"), (mark) => mark.textContent),
			// Every mark in a block of lines, each block one text or marks among texts.
			in_blocks: Array.from(listing.querySelectorAll("mark")).every((mark) =>
				mark.parentNode.parentNode === listing && mark.parentNode.tagName === "DIV"),
			current: current ? current.textContent : null,
			in_view: at !== null && at.top >= box.top && at.bottom <= box.bottom,
			ms: Number(document.body.dataset.searchMs)
		};
	});
}

// The search over a collection of its own (config.search: {image, texts
// (each record's five texts, base64), after (an image to choose next)}):
// the hits counted here from the texts as the engine decodes them, letters
// of either case alike, not overlapping within a text; with fold, each text
// taken by NFKC and its ¥ as \.
async function search_checks(browser, page, search) {
	const decoder = new TextDecoder("shift_jis");
	const texts = search.texts.map((record) => record.map((text) => decoder.decode(Buffer.from(text, "base64"))));
	const folded = (text, fold) => fold ? text.normalize("NFKC").toLowerCase().replace(/\u00a5/g, "\\") :
		text.toLowerCase();
	// The count of each page's hits.
	function count(query, fold) {
		const pages = [];
		const wanted = folded(query, fold);
		texts.forEach((record, n) => record.forEach((text) => {
			const page = Math.floor(n / 500);
			text = folded(text, fold);
			for (let at = text.indexOf(wanted); at >= 0; at = text.indexOf(wanted, at + wanted.length))
				pages[page] = (pages[page] || 0) + 1;
		}));
		return pages;
	}
	const shown = await give(page, search);
	check(shown.state === "listed", "search: its collection listed", shown.summary);
	const rows = [
		// query, fold, the marks' texts on the page of the first hit (when it is page 1)
		["needle", false, ["needle", "NEEDLE", "needle", "needle", "needle"]],
		["NeedLe", false, null], ["aa", false, ["aa", "aa"]],
		["ABC", false, ["ABC"]],
		["ＡＢＣ", false, ["ＡＢＣ"]],
		["abc", true, ["ＡＢＣ", "ABC"]],
		["ガイド", false, ["ガイド"]],
		["ガイド", true, ["ｶﾞｲﾄﾞ", "ガイド"]],
		["ｶﾞｲﾄﾞ", true, ["ｶﾞｲﾄﾞ", "ガイド"]],
		["\\100", false, ["\\100"]],
		["\\100", true, ["\\100", "￥100"]],
		// Only in labels and numbers, or across a label and a text; a
		// label's bytes inside a text are that text's.
		["問題", false, []], ["○：", false, ["○："]], ["×：b", true, []], ["：", false, ["：", "："]],
		["○：a1", false, []], ["pin", false, ["pin", "pin"]], ["：pin", false, ["：pin", "：pin"]],
		// After a lead byte alone; first on page 3.
		["cut \ufffd", false, ["cut \ufffd"]], ["item 1100", false, ["item 1100"]]
	];
	for (const [query, fold, marks] of rows) {
		const pages = count(query, fold);
		const total = pages.reduce((sum, n) => sum + (n || 0), 0);
		const what = "search: " + JSON.stringify(query) + (fold ? " folding width" : "");
		const got = await search_for(page, query, fold);
		check(got.state === "done" && got.hits === total, what + " counts " + total + " hits", JSON.stringify(got));
		if (total === 0) {
			check(got.marks.length === 0 && got.count === "No hits", what + " marks nothing", JSON.stringify(got));
			continue;
		}
		const first = pages.findIndex((n) => n);
		check(got.page === first + 1 && got.marks.length === pages[first] && got.in_blocks &&
		      got.count === "Hit 1 of " + total.toLocaleString("en"),
		      what + " shows page " + (first + 1) + " with its " + pages[first] + " hits marked", JSON.stringify(got));
		if (marks)
			check(JSON.stringify(got.marks) === JSON.stringify(marks) && got.current === marks[0],
			      what + " marks " + marks.join(", "), JSON.stringify(got.marks));
		check(got.in_view, what + ": the first hit in view", JSON.stringify(got));
	}
	// Next hit across the pages and back; it stops at the last hit.
	let got = await search_for(page, "needle", false);
	const pages = count("needle", false);
	const seen = [got.page];
	for (let n = 1; n < got.hits; n++) {
		await page.click("#next-hit");
		await wait_until(page, (n) => document.getElementById("hit-count").textContent.startsWith("Hit " + n + " ") &&
			document.body.dataset.searchState === "done", {timeout: 20000}, n + 1);
		const now = await search_shown(page);
		seen.push(now.page);
		if (!now.in_view || now.current.toLowerCase() !== "needle")
			check(false, "search: Next hit shows hit " + (n + 1), JSON.stringify(now));
	}
	const want = [];
	pages.forEach((n, page) => {
		for (let i = 0; i < n; i++)
			want.push(page + 1);
	});
	check(JSON.stringify(seen) === JSON.stringify(want) && await page.evaluate(() =>
		document.getElementById("next-hit").disabled), "search: Next hit goes through the pages " +
	      want.join(", ") + ", and stops at the last", JSON.stringify(seen));
	await page.click("#previous-hit");
	await wait_until(page, () => document.body.dataset.page === "2" && document.body.dataset.searchState === "done",
		{timeout: 20000});
	got = await search_shown(page);
	check(got.in_view && got.count === "Hit " + (want.length - 1) + " of " + want.length,
	      "search: Previous hit goes back a page", JSON.stringify(got));
	// Another collection: the search and its text go.
	await give(page, {name: "after the search", image: search.after});
	got = await page.evaluate(() => ({state: document.body.dataset.searchState || null,
		hits: document.body.dataset.hits || null, query: document.getElementById("search").value,
		count: document.getElementById("hit-count").textContent, held: pavend_search.held_bytes(),
		marks: document.querySelectorAll("#listing mark").length}));
	check(got.state === null && got.hits === null && got.query === "" && got.count === "" && got.held === 0 &&
	      got.marks === 0,
	      "search: choosing another collection clears it", JSON.stringify(got));
}

// A save to a file picked, with a stand-in for the browser's picker whose
// file keeps what is written: the raw save whole and no download; the
// picker cancelled: nothing saved, nothing said; a write that fails: one
// line, and the file left as it was.
async function picked_saves(page) {
	const source = config.sources.find(can_give);
	const listing = expected_of(source);
	await give(page, source);
	const rows = [
		{how: "written", picker: "ok", want: "saved"},
		{how: "cancelled", picker: "cancel", want: "nothing"},
		{how: "failing", picker: "fail", want: "failed"}
	];
	for (const row of rows) {
		const got = await page.evaluate(async (picker) => {
			const parts = [];
			let file = null, aborted = 0;
			window.showSaveFilePicker = async (options) => {
				if (picker === "cancel")
					throw new DOMException("The user aborted a request.", "AbortError");
				return {createWritable: async () => ({
					write: async (chunk) => {
						if (picker === "fail")
							throw new DOMException("The disk is full.", "QuotaExceededError");
						parts.push(new Uint8Array(chunk.buffer ? chunk : new Uint8Array(chunk)).slice());
					},
					close: async () => {
						file = {name: options.suggestedName, blob: new Blob(parts)};
					},
					abort: async () => {
						aborted++;
					}
				})};
			};
			const downloads = window.pavend_test_downloads.length;
			const errors = document.getElementById("errors").textContent;
			document.getElementById("save-raw").click();
			const began = performance.now();
			while (performance.now() - began < 20000) {
				await new Promise((done) => setTimeout(done, 50));
				if (!document.getElementById("save-raw").disabled)
					break;
			}
			window.showSaveFilePicker = undefined;
			const bytes = file ? new Uint8Array(await file.blob.arrayBuffer()) : null;
			let binary = "";
			for (let i = 0; bytes && i < bytes.length; i += 0x8000)
				binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
			return {name: file && file.name, bytes: file ? btoa(binary) : null, aborted: aborted,
				downloads: window.pavend_test_downloads.length - downloads,
				errors: document.getElementById("errors").textContent.slice(errors.length),
				state: document.body.dataset.state, enabled: !document.getElementById("save-raw").disabled};
		}, row.picker);
		const saved = got.bytes !== null && Buffer.compare(Buffer.from(got.bytes, "base64"), listing) === 0;
		const ok = {
			saved: saved && got.name === "pavend-listing.txt" && got.downloads === 0 && got.errors === "",
			nothing: got.bytes === null && got.downloads === 0 && got.errors === "" && got.state === "listed",
			failed: got.bytes === null && got.downloads === 0 && got.aborted === 1 && got.state === "failed" &&
				got.errors === "pavend: pavend-listing.txt: The disk is full.\n"
		}[row.want];
		check(ok && got.enabled, source.name + ": a save to a file picked, " + row.how,
		      JSON.stringify(Object.assign({}, got, {bytes: got.bytes && got.bytes.length})));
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
			check(await shows(page, source.first), source.name + ": shows its first page as " +
			      config.engine + " decodes it");
			check(await in_place(page, shown), source.name + ": listed once its first page is in place, " +
			      "as page 1", JSON.stringify(shown.flips.map((flip) => [flip.state, flip.page])));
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
		await search_checks(browser, page, config.search);
		// The drive cases, as the program meets them: the same listing, the
		// same lines.
		for (const row of config.drive_rows) {
			const shown = await give_measured(browser, page, row);
			check(shown.errors === row.errors, row.name + ": its lines", JSON.stringify(shown.errors));
			if (row.summary) {
				const buttons = await disabled(page);
				check(shown.summary === row.summary && Object.values(buttons).every(Boolean),
				      row.name + ": says where it looked, with nothing to save", shown.summary + " " +
				      JSON.stringify(buttons));
				continue;
			}
			check(await shows(page, row.first) && await in_place(page, shown), row.name +
			      ": shows its listing as " + config.engine + " decodes it, in place once listed");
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
			const buttons = await disabled(page);
			check(shown.state === "listed" && shown.summary === empty.summary && shown.errors === "" &&
			      Object.values(buttons).every(Boolean),
			      empty.name + ": says where it looked, with nothing to save or page through",
			      JSON.stringify([shown, buttons]));
		}
		for (const gone of config.gone) {
			if (can_give(gone))
				await files_gone(page, gone);
		}
		await stalled(page);
		await picked_saves(page);
		await series(page);
		if (engine.layouts)
			await layouts(page);
		else
			console.log("skip: the phone's layout, print and dark mode: " + config.engine +
			            "'s viewport and media are not set over " + engine.protocol);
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

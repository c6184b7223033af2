// SPDX-License-Identifier: ISC
// The page's figures in headless Chromium, for bench_web.py: the time from
// choosing a folder to the first page shown, the module's listing time in
// the page (without the waits for the browser's reads of the files, which
// are told apart), the time from asking for the page in the middle of the
// listing to its text laid out, and how much the browser's memory grows
// while it lists an image and shows its first page, at its highest and once
// the garbage is collected; how much it grows while it saves the folder's
// listing raw and then as UTF-8 right after it; and the times of the search
// and what it keeps.
//
//     node web_timing.js CONFIG.json
//
// CONFIG: {page, chromium, folder, runs, images (a list), downloads (a
// folder, or null)}. Prints one JSON object: {folder: [{first_page_ms,
// listing_ms, reading_ms, middle_page_ms, search: {first_ms, first_hits,
// later_ms: [...], first_fold_ms, later_fold_ms: [...], held_exact_kib,
// kept_exact_kib, held_kib, kept_kib}}], image: [{image, peak_growth_kib,
// kept_growth_kib, listing_ms, reading_ms}], saves: [{save, peak_growth_kib,
// ms, bytes (of the file)}]}, each image listed up to twice, each time in a
// new browser.
"use strict";

const fs = require("fs");
const url = require("url");
const puppeteer = require("puppeteer-core");

const config = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));

// The anonymous resident memory (private and shared, which holds the pipes
// that Blob reads come through) of the browser and every process below it,
// in KiB: the memory that data takes. Pages mapped from files (the program's
// code, fonts) are left out: they are shared, and read back from disk.
function tree_anon_kib(pid) {
	const children = new Map();
	for (const name of fs.readdirSync("/proc")) {
		if (!/^\d+$/.test(name))
			continue;
		try {
			const stat = fs.readFileSync("/proc/" + name + "/stat", "utf8");
			const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
			if (!children.has(parent))
				children.set(parent, []);
			children.get(parent).push(Number(name));
		} catch (e) {
			// gone already
		}
	}
	let total = 0;
	const todo = [pid];
	while (todo.length) {
		const at = todo.pop();
		try {
			const status = fs.readFileSync("/proc/" + at + "/status", "utf8");
			for (const field of ["RssAnon", "RssShmem"]) {
				const match = new RegExp(field + ":\\s+(\\d+)").exec(status);
				total += match ? Number(match[1]) : 0;
			}
		} catch (e) {
			continue;
		}
		todo.push(...(children.get(at) || []));
	}
	return total;
}

// The browser's one page: the blank tab it opens with has a process of its own.
async function lone_page(browser) {
	const page = await browser.newPage();
	for (const other of await browser.pages())
		if (other !== page)
			await other.close();
	return page;
}

// The browser's memory (tree_anon_kib) from now on, sampled every ms
// milliseconds: before, and peak(), the highest so far, this moment too.
function memory_sampler(pid, ms) {
	const before = tree_anon_kib(pid);
	let highest = before;
	const sampler = setInterval(() => {
		highest = Math.max(highest, tree_anon_kib(pid));
	}, ms);
	return {
		before: before,
		peak: () => (highest = Math.max(highest, tree_anon_kib(pid))),
		stop: () => clearInterval(sampler)
	};
}

function launch() {
	return puppeteer.launch({executablePath: config.chromium, headless: true,
		args: ["--no-sandbox", "--disable-gpu", "--no-first-run"]});
}

async function list(page, selector, file) {
	await page.goto(url.pathToFileURL(config.page).href);
	await page.waitForFunction(() => document.body.dataset.state === "ready");
	const input = await page.$(selector);
	await input.uploadFile(file);
	await page.waitForFunction(() => ["listed", "failed"].includes(document.body.dataset.state) &&
		document.body.dataset.firstPageMs, {timeout: 600000, polling: 20});
	return page.evaluate(() => ({
		state: document.body.dataset.state,
		first_page_ms: Number(document.body.dataset.firstPageMs),
		listing_ms: Number(document.body.dataset.listingMs),
		reading_ms: Number(document.body.dataset.readingMs),
		summary: document.getElementById("summary").textContent
	}));
}

// From asking for the page in the middle to its text laid out (read back
// at once when the text changes, which makes the browser lay it out).
function middle_page_ms(page) {
	return page.evaluate(() => new Promise((done) => {
		const wanted = Math.ceil(Number(document.getElementById("page-wanted").max) / 2);
		const listing = document.getElementById("listing");
		let began = 0;
		const watch = new MutationObserver(() => {
			if (Number(document.body.dataset.page) !== wanted)
				return;
			void listing.scrollHeight;
			watch.disconnect();
			done(performance.now() - began);
		});
		watch.observe(listing, {childList: true});
		document.getElementById("page-wanted").value = wanted;
		began = performance.now();
		document.getElementById("go").click();
	}));
}

// The search over the whole collection: the first query (which lists and
// decodes the collection once more), later ones, the first and a later one
// with width folded, each from Enter to its first hit shown; the text the
// page says it holds, and how far the browser's anonymous memory stays
// grown once the garbage is collected. Queries are pieces of the questions
// on the page shown.
async function search_times(browser, page) {
	const session = await page.createCDPSession();
	const settled = async () => {
		await session.send("HeapProfiler.collectGarbage");
		await new Promise((done) => setTimeout(done, 500));
		return tree_anon_kib(browser.process().pid);
	};
	const queries = await page.evaluate(() => document.getElementById("listing").textContent.split("\n")
		.filter((line, n) => n % 8 === 1).slice(0, 12).map((line) => line.slice(4, 7)));
	const search = (query, fold) => page.evaluate((query, fold) => new Promise((done) => {
		document.getElementById("search").value = query;
		document.getElementById("fold-width").checked = fold;
		document.body.dataset.searchState = "asked";
		document.getElementById("search-form").requestSubmit();
		const poll = () => ["done", "failed"].includes(document.body.dataset.searchState) ?
			done({ms: Number(document.body.dataset.searchMs), hits: Number(document.body.dataset.hits),
				state: document.body.dataset.searchState}) : setTimeout(poll, 5);
		poll();
	}), query, fold);
	const before = await settled();
	const first = await search(queries[0], false);
	if (first.state !== "done")
		throw new Error("the search failed: " + await page.evaluate(() =>
			document.getElementById("hit-count").textContent));
	const later = [];
	for (let i = 1; i < 6; i++)
		later.push((await search(queries[i], false)).ms);
	const held_exact = await page.evaluate(() => pavend_search.held_bytes());
	const kept_exact = await settled() - before;
	const first_fold = await search(queries[6], true);
	const later_fold = [];
	for (let i = 7; i < 12; i++)
		later_fold.push((await search(queries[i], true)).ms);
	const held = await page.evaluate(() => pavend_search.held_bytes());
	const kept = await settled() - before;
	await session.detach();
	return {first_ms: first.ms, first_hits: first.hits, later_ms: later, first_fold_ms: first_fold.ms,
		later_fold_ms: later_fold, held_exact_kib: held_exact / 1024, kept_exact_kib: kept_exact,
		held_kib: held / 1024, kept_kib: kept};
}

async function main() {
	const result = {folder: [], image: []};
	let browser = await launch();
	try {
		const page = await browser.newPage();
		for (let i = 0; i < config.runs; i++) {
			const shown = await list(page, "#folder", config.folder);
			if (shown.state !== "listed")
				throw new Error("the folder did not list: " + shown.summary);
			shown.middle_page_ms = await middle_page_ms(page);
			shown.search = await search_times(browser, page);
			result.folder.push(shown);
		}
	} finally {
		await browser.close();
	}
	// The image in a browser of its own, so that nothing of the runs before
	// is freed while it lists, and once the page has settled.
	const images = config.images;
	for (let i = 0; i < images.length * Math.min(config.runs, 2); i++) {
		const image = images[i % images.length];
		browser = await launch();
		try {
			const page = await lone_page(browser);
			await page.goto(url.pathToFileURL(config.page).href);
			await page.waitForFunction(() => document.body.dataset.state === "ready");
			await new Promise((done) => setTimeout(done, 2000));
			const pid = browser.process().pid;
			// The highest the browser reaches while it lists.
			const memory = memory_sampler(pid, 50);
			const input = await page.$("#image");
			await input.uploadFile(image);
			// Until the listing is complete and its first page shown.
			await page.waitForFunction(() => ["listed", "failed"].includes(document.body.dataset.state) &&
				document.body.dataset.firstPageMs, {timeout: 600000, polling: 20});
			memory.stop();
			const peak = memory.peak();
			const shown = await page.evaluate(() => ({
				state: document.body.dataset.state,
				listing_ms: Number(document.body.dataset.listingMs),
				reading_ms: Number(document.body.dataset.readingMs),
				summary: document.getElementById("summary").textContent
			}));
			// What stays once the garbage is collected.
			const session = await page.createCDPSession();
			await session.send("HeapProfiler.collectGarbage");
			await new Promise((done) => setTimeout(done, 1000));
			result.image.push({image: image, state: shown.state, summary: shown.summary, listing_ms: shown.listing_ms,
				reading_ms: shown.reading_ms, peak_growth_kib: peak - memory.before,
				kept_growth_kib: tree_anon_kib(pid) - memory.before});
		} finally {
			await browser.close();
		}
	}
	// The saves: the raw one, then the UTF-8 one right after it, in a
	// browser of its own once the folder is listed; how far the memory
	// grows above what it held before the first, until each file is
	// written. Once as downloads, once to a file picked, through a
	// stand-in for the browser's picker that keeps nothing of what it is
	// given (no driver can answer the real one).
	if (config.downloads) {
		result.saves = [];
		for (const picked of [false, true])
			result.saves.push(...await save_rows(picked));
	}
	console.log(JSON.stringify(result));
}

async function save_rows(picked) {
	const rows = [];
	const browser = await launch();
	try {
		const page = await lone_page(browser);
		const session = await browser.target().createCDPSession();
		await session.send("Browser.setDownloadBehavior", {behavior: "allow",
			downloadPath: config.downloads, eventsEnabled: true});
		let completed = 0;
		session.on("Browser.downloadProgress", (event) => {
			if (event.state === "completed")
				completed++;
		});
		const shown = await list(page, "#folder", config.folder);
		if (shown.state !== "listed")
			throw new Error("the folder did not list: " + shown.summary);
		await page.evaluate((picked) => {
			window.pavend_bench_written = window.pavend_bench_closed = 0;
			window.showSaveFilePicker = picked ? async () => ({createWritable: async () => ({
				write: async (chunk) => {
					window.pavend_bench_written += chunk.byteLength;
				},
				close: async () => {
					window.pavend_bench_closed++;
				},
				abort: async () => {}
			})}) : undefined;
		}, picked);
		await new Promise((done) => setTimeout(done, 2000));
		const memory = memory_sampler(browser.process().pid, 20);
		for (const id of ["save-raw", "save-utf8"]) {
			const began = Date.now(), wanted = completed + 1;
			const written = await page.evaluate(() => window.pavend_bench_written);
			await page.click("#" + id);
			if (picked)
				await page.waitForFunction((n) => window.pavend_bench_closed === n, {timeout: 600000, polling: 20},
					rows.length + 1);
			else
				while (completed < wanted)
					await new Promise((done) => setTimeout(done, 20));
			const peak = memory.peak();
			let bytes;
			if (picked) {
				bytes = await page.evaluate(() => window.pavend_bench_written) - written;
			} else {
				// The file's size: the newest in the folder.
				const sizes = fs.readdirSync(config.downloads).map((name) =>
					fs.statSync(config.downloads + "/" + name)).sort((a, b) => b.mtimeMs - a.mtimeMs);
				bytes = sizes[0].size;
			}
			rows.push({save: id, picked: picked, peak_growth_kib: peak - memory.before, ms: Date.now() - began,
				bytes: bytes});
		}
		memory.stop();
	} finally {
		await browser.close();
	}
	return rows;
}

main().catch((error) => {
	console.error(error.stack || String(error));
	process.exitCode = 1;
});

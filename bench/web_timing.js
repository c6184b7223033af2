// SPDX-License-Identifier: ISC
// The page's figures in headless Chromium, for bench_web.py: the time from
// choosing a folder to the first page shown, the module's listing time in
// the page, and how much the browser's memory grows while it lists an image.
//
//     node web_timing.js CONFIG.json
//
// CONFIG: {page, chromium, folder, runs, image (or null)}. Prints one JSON
// object: {folder: [{first_page_ms, listing_ms}], image: [{slices,
// rss_growth_kib, listing_ms}]}, the image listed with its question files
// read ahead and then read a slice at a time.
"use strict";

const fs = require("fs");
const url = require("url");
const puppeteer = require("puppeteer-core");

const config = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));

// The resident size of the browser and every process below it.
function tree_rss_kib(pid) {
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
			const match = /VmRSS:\s+(\d+)/.exec(status);
			total += match ? Number(match[1]) : 0;
		} catch (e) {
			continue;
		}
		todo.push(...(children.get(at) || []));
	}
	return total;
}

async function list(page, selector, file) {
	await page.goto(url.pathToFileURL(config.page).href);
	await page.waitForFunction(() => document.body.dataset.state === "ready");
	const input = await page.$(selector);
	await input.uploadFile(file);
	await page.waitForFunction(() => ["listed", "failed"].includes(document.body.dataset.state),
		{timeout: 600000, polling: 20});
	return page.evaluate(() => ({
		state: document.body.dataset.state,
		first_page_ms: Number(document.body.dataset.firstPageMs),
		listing_ms: Number(document.body.dataset.listingMs),
		summary: document.getElementById("summary").textContent
	}));
}

async function main() {
	const browser = await puppeteer.launch({executablePath: config.chromium, headless: true,
		args: ["--no-sandbox", "--disable-gpu", "--no-first-run"]});
	const result = {folder: [], image: []};
	try {
		const page = await browser.newPage();
		for (let i = 0; i < config.runs; i++) {
			const shown = await list(page, "#folder", config.folder);
			if (shown.state !== "listed")
				throw new Error("the folder did not list: " + shown.summary);
			result.folder.push(shown);
		}
		// The image twice: its question files read ahead, and read a slice at a time.
		for (const slices of config.image ? [false, true] : []) {
			await page.goto(url.pathToFileURL(config.page).href);
			await page.waitForFunction(() => document.body.dataset.state === "ready");
			await new Promise((done) => setTimeout(done, 500));
			await page.evaluate((slices) => {
				window.pavend_read_ahead_limit = slices ? 0 : undefined;
			}, slices);
			const pid = browser.process().pid;
			const before = tree_rss_kib(pid);
			// The highest the browser reaches while it lists, sampled.
			let after = before;
			const sampler = setInterval(() => {
				after = Math.max(after, tree_rss_kib(pid));
			}, 100);
			const input = await page.$("#image");
			await input.uploadFile(config.image);
			await page.waitForFunction(() => ["listed", "failed"].includes(document.body.dataset.state),
				{timeout: 600000});
			clearInterval(sampler);
			after = Math.max(after, tree_rss_kib(pid));
			const shown = await page.evaluate(() => ({
				state: document.body.dataset.state,
				listing_ms: Number(document.body.dataset.listingMs),
				summary: document.getElementById("summary").textContent
			}));
			result.image.push({slices: slices, state: shown.state, summary: shown.summary,
				listing_ms: shown.listing_ms, rss_growth_kib: after - before});
		}
	} finally {
		await browser.close();
	}
	console.log(JSON.stringify(result));
}

main().catch((error) => {
	console.error(error.stack || String(error));
	process.exitCode = 1;
});

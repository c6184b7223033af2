// SPDX-License-Identifier: ISC
// A small client of classic WebDriver (HTTP and JSON) for WebKitGTK's
// WebKitWebDriver and its MiniBrowser, with the few calls of a puppeteer
// page that browser_test.js makes: goto, evaluate, click,
// keyboard.press, $(selector).uploadFile (the driver sets the input's
// files) and setViewport (the window's size).
//
//     const {start} = require("./webdriver.js");
//     const browser = await start({driver, binary, env});
//     const page = browser.page; ... await browser.close();
"use strict";

const child_process = require("child_process");
const net = require("net");

// The key under which an element's reference comes.
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

function sleep(ms) {
	return new Promise((done) => setTimeout(done, ms));
}

// A port that nothing listens on now.
function free_port() {
	return new Promise((done, failed) => {
		const server = net.createServer();
		server.on("error", failed);
		server.listen(0, "127.0.0.1", () => {
			const port = server.address().port;
			server.close(() => done(port));
		});
	});
}

class Driver {
	constructor(base) {
		this.base = base;
	}

	// One command; its value, or an error with the driver's message.
	async call(method, where, body) {
		const response = await fetch(this.base + where, {
			method: method,
			headers: {"content-type": "application/json; charset=utf-8"},
			body: body === undefined ? undefined : JSON.stringify(body)
		});
		const answer = await response.json();
		if (!response.ok || (answer.value && answer.value.error)) {
			const value = answer.value || {};
			throw new Error(method + " " + where + ": " + (value.error || response.status) + ": " +
				(value.message || ""));
		}
		return answer.value;
	}
}

class Element {
	constructor(page, reference) {
		this.page = page;
		this.where = page.session + "/element/" + reference;
	}

	// A file input given the file: the driver sets it, and the page gets
	// its change event.
	uploadFile(file) {
		return this.page.driver.call("POST", this.where + "/value", {text: file});
	}
}

// The keys that WebDriver names by a code of its own.
const KEYS = {Enter: "\uE007"};

class Page {
	constructor(driver, session) {
		this.driver = driver;
		this.session = session;
		// A key pressed and let go, as puppeteer's keyboard.press does.
		this.keyboard = {
			press: (key) => this.driver.call("POST", this.session + "/actions", {actions: [{
				type: "key", id: "keyboard", actions: [{type: "keyDown", value: KEYS[key] || key},
					{type: "keyUp", value: KEYS[key] || key}]}]})
		};
	}

	goto(url) {
		return this.driver.call("POST", this.session + "/url", {url: url});
	}

	// fn run in the page with args (JSON), its result (awaited when it is a
	// promise) back as JSON.
	evaluate(fn, ...args) {
		return this.driver.call("POST", this.session + "/execute/sync", {
			script: "return (" + fn.toString() + ").apply(null, arguments);",
			args: args
		});
	}

	async $(selector) {
		const found = await this.driver.call("POST", this.session + "/element",
			{using: "css selector", value: selector});
		return new Element(this, found[ELEMENT]);
	}

	// The element's click(), in the page. The driver's own click aims the
	// pointer at where the element was, and MiniBrowser puts a bar of about
	// 50 pixels above the page for each download, so that after a few saves
	// the pointer now and then lands beside the button.
	click(selector) {
		return this.evaluate((selector) => {
			const element = document.querySelector(selector);
			if (!element)
				throw new Error("no element " + selector);
			element.click();
		}, selector);
	}

	// The window's size: the page has no viewport of its own here.
	setViewport(size) {
		return this.driver.call("POST", this.session + "/window/rect",
			{width: size.width, height: size.height});
	}
}

// Starts the driver (driver: its path) on a free port, and a session of
// the browser binary (args: its arguments). env: the processes'
// environment. Returns {page, pid (the driver's, whose descendants the
// browser's processes are), close()}.
async function start(options) {
	let process_, driver;
	for (let attempt = 0; ; attempt++) {
		const port = await free_port();
		process_ = child_process.spawn(options.driver, ["--port=" + port],
			{env: options.env, stdio: ["ignore", "ignore", "inherit"]});
		let exited = false;
		process_.on("exit", () => {
			exited = true;
		});
		driver = new Driver("http://127.0.0.1:" + port);
		const until = Date.now() + 10000;
		while (!exited && Date.now() < until) {
			try {
				if ((await driver.call("GET", "/status")).ready)
					break;
			} catch (e) {
				// not listening yet
			}
			await sleep(50);
		}
		if (!exited && Date.now() < until)
			break;
		process_.kill();
		// Another process took the port in between: once more on another.
		if (attempt === 2)
			throw new Error(options.driver + " did not start");
	}
	try {
		const session = await driver.call("POST", "/session", {capabilities: {alwaysMatch: {
			"webkitgtk:browserOptions": {binary: options.binary, args: options.args || []}
		}}});
		const page = new Page(driver, "/session/" + session.sessionId);
		return {
			page: page,
			pid: process_.pid,
			version: session.capabilities.browserName + " " + session.capabilities.browserVersion,
			close: async function () {
				try {
					await driver.call("DELETE", page.session);
				} finally {
					process_.kill();
				}
			}
		};
	} catch (e) {
		process_.kill();
		throw e;
	}
}

module.exports = {start: start};

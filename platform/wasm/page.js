// SPDX-License-Identifier: ISC
// The page: takes a collection from the pickers or a drop, runs the module
// in a Worker (where a Blob's slices can be read as the module asks for
// them), and shows the listing decoded from Shift-JIS a page of lines at a
// time, with the errors beside it; the two saves give the bytes as they are
// and the text as UTF-8.
"use strict";

(function () {
	var lines_per_page = 4000;
	var decoder = new TextDecoder("shift_jis");
	var element = function (id) {
		return document.getElementById(id);
	};
	var module_bytes = Uint8Array.from(atob(element("module").textContent.trim()), function (c) {
		return c.charCodeAt(0);
	});

	// The run in the Worker: the host's script, then this.
	function worker_main() {
		self.onmessage = function (event) {
			var job = event.data;
			try {
				var reader = new FileReaderSync();
				var started = performance.now();
				var done = pavend_host.run(new WebAssembly.Module(job.module), {Q: job.files}, "", {
					read_blob: function (blob, start, end) {
						return new Uint8Array(reader.readAsArrayBuffer(blob.slice(start, end)));
					},
					on_output: function (stream, bytes) {
						self.postMessage({stream: stream, bytes: bytes}, [bytes.buffer]);
					}
				});
				self.postMessage({done: true, status: done.status, files_opened: done.files_opened,
					question_count: done.question_count, ms: performance.now() - started});
			} catch (e) {
				self.postMessage({done: true, broken: String(e)});
			}
		};
	}
	var worker_url = URL.createObjectURL(new Blob([element("host").textContent,
		"\n(" + worker_main.toString() + ")();\n"], {type: "text/javascript"}));

	// The listing as it comes: its bytes, and where each page of lines begins.
	var listing = null;

	function new_listing() {
		return {bytes: new Uint8Array(1 << 20), length: 0, pages: [0], lines: 0, errors: "",
			shown: -1, done: false};
	}

	function add_output(bytes) {
		if (listing.length + bytes.length > listing.bytes.length) {
			var bigger = new Uint8Array(Math.max(listing.bytes.length * 2, listing.length + bytes.length));
			bigger.set(listing.bytes.subarray(0, listing.length));
			listing.bytes = bigger;
		}
		// A trail byte of Shift-JIS is never a line feed, so a page cut
		// after one decodes as the whole does.
		for (var i = 0; i < bytes.length; i++)
			if (bytes[i] === 10 && ++listing.lines % lines_per_page === 0)
				listing.pages.push(listing.length + i + 1);
		listing.bytes.set(bytes, listing.length);
		listing.length += bytes.length;
		if (listing.shown < 0 && listing.pages.length > 1)
			show_page(0);
	}

	function page_count() {
		var last = listing.pages[listing.pages.length - 1];
		return listing.pages.length - (last === listing.length && listing.pages.length > 1 ? 1 : 0);
	}

	function show_page(number) {
		var start = listing.pages[number];
		var end = number + 1 < listing.pages.length ? listing.pages[number + 1] : listing.length;
		listing.shown = number;
		element("listing").textContent = decoder.decode(listing.bytes.subarray(start, end));
		var count = page_count();
		element("page-number").textContent = listing.length === 0 ? "" :
			"Page " + (number + 1) + " of " + (listing.done ? count : "at least " + count);
		element("previous").disabled = number === 0;
		element("next").disabled = number + 1 >= count;
	}

	function add_error(line) {
		element("errors").textContent += line + "\n";
	}

	function set_state(state, summary) {
		element("summary").textContent = summary;
		document.body.dataset.state = state;
	}

	function plural(count, one, many) {
		return count.toLocaleString("en") + " " + (count === 1 ? one : many);
	}

	function begin(what) {
		listing = new_listing();
		element("listing").textContent = "";
		element("errors").textContent = "";
		element("page-number").textContent = "";
		["previous", "next", "save-raw", "save-utf8"].forEach(function (id) {
			element(id).disabled = true;
		});
		set_state("working", "Reading " + what + "\u2026");
		return performance.now();
	}

	function fail(shown_name, error) {
		add_error("pavend: " + shown_name + ": " + (error && error.message ? error.message : error));
		set_state("failed", "Nothing listed: " + shown_name + " could not be read (see Errors).");
	}

	// Lists the collection that source gives ({shown_name, top}, or a
	// promise of it).
	async function list(source, what) {
		var started = begin(what);
		var gathered;
		try {
			source = await source;
			gathered = await pavend_collection.gather(source.top, source.shown_name);
		} catch (e) {
			fail(e.shown_name || source.shown_name || what, e);
			return;
		}
		var worker = new Worker(worker_url);
		var mine = listing;
		worker.onmessage = function (event) {
			var message = event.data;
			if (mine !== listing) {
				worker.terminate();	// a newer choice took over
				return;
			}
			if (message.stream === 1)
				add_output(message.bytes);
			else if (message.stream === 2)
				decoder.decode(message.bytes).split("\n").forEach(function (line) {
					if (line !== "")
						add_error(line);
				});
			if (!message.done)
				return;
			worker.terminate();
			listing.done = true;
			if (message.broken) {
				fail(source.shown_name, message.broken);
				return;
			}
			show_page(Math.max(listing.shown, 0));
			element("save-raw").disabled = element("save-utf8").disabled = false;
			var seconds = ((performance.now() - started) / 1000).toFixed(2);
			var summary = plural(message.question_count, "question", "questions") + " from " +
				plural(message.files_opened, "question file", "question files") + " in " +
				source.shown_name + ", listed in " + seconds + " s (" + (message.ms / 1000).toFixed(2) +
				" s of it the listing itself); " + plural(listing.lines, "line", "lines") + ".";
			if (message.files_opened === 0 && message.status === 0)
				summary = "Nothing listed: " +
					pavend_collection.nothing_found(gathered.files, source.shown_name) + ".";
			if (message.status !== 0)
				set_state("failed", summary + " Some of it could not be read (see Errors).");
			else
				set_state("listed", summary);
		};
		worker.postMessage({module: module_bytes, files: gathered.files});
	}

	function save(blob, name) {
		var link = document.createElement("a");
		link.href = URL.createObjectURL(blob);
		link.download = name;
		document.body.appendChild(link);
		link.click();
		link.remove();
		setTimeout(function () {
			URL.revokeObjectURL(link.href);
		}, 60000);
	}

	element("save-raw").addEventListener("click", function () {
		save(new Blob([listing.bytes.subarray(0, listing.length)], {type: "application/octet-stream"}),
		     "pavend-listing.txt");
	});
	element("save-utf8").addEventListener("click", function () {
		save(new Blob([decoder.decode(listing.bytes.subarray(0, listing.length))],
			      {type: "text/plain;charset=utf-8"}), "pavend-listing-utf8.txt");
	});
	element("previous").addEventListener("click", function () {
		show_page(listing.shown - 1);
	});
	element("next").addEventListener("click", function () {
		show_page(listing.shown + 1);
	});

	element("folder").addEventListener("change", function () {
		if (this.files.length)
			list(pavend_collection.from_picked_folder(this.files), "the folder");
	});
	element("image").addEventListener("change", function () {
		var file = this.files[0];
		if (file)
			list(pavend_collection.from_image(file).catch(function (e) {
				e.shown_name = file.name;
				throw e;
			}), file.name);
	});

	// A drop: one folder, one image, or question files.
	var drop = element("drop");
	["dragenter", "dragover"].forEach(function (type) {
		document.addEventListener(type, function (event) {
			event.preventDefault();
			drop.classList.add("over");
		});
	});
	document.addEventListener("dragleave", function () {
		drop.classList.remove("over");
	});
	document.addEventListener("drop", function (event) {
		event.preventDefault();
		drop.classList.remove("over");
		var items = Array.from(event.dataTransfer.items).filter(function (item) {
			return item.kind === "file";
		});
		var files = Array.from(event.dataTransfer.files);
		// Every item is asked for at once: they are gone after the event.
		var handles = items.map(function (item) {
			return item.getAsFileSystemHandle ? item.getAsFileSystemHandle() : null;
		});
		var entries = items.map(function (item) {
			return item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
		});
		list((async function () {
			var folders = [];
			for (var i = 0; i < items.length; i++) {
				var handle = handles[i] ? await handles[i].catch(function () {
					return null;
				}) : null;
				if (handle && handle.kind === "directory")
					folders.push({shown_name: handle.name, top: pavend_collection.handle_folder(handle)});
				else if (!handle && entries[i] && entries[i].isDirectory)
					folders.push({shown_name: entries[i].name,
						top: pavend_collection.entry_folder(entries[i])});
			}
			if (folders.length)
				return folders[0];
			if (files.length === 1 && !pavend_collection.question_name.test(files[0].name))
				return pavend_collection.from_image(files[0]).catch(function (e) {
					e.shown_name = files[0].name;
					throw e;
				});
			return pavend_collection.from_loose_files(files);
		})(), "what was dropped");
	});
	document.body.dataset.state = "ready";
})();

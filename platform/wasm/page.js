// SPDX-License-Identifier: ISC
// The page: takes a collection from the pickers or a drop, lists it (run.js)
// and shows the listing decoded from Shift-JIS a page of lines at a time,
// with the errors beside it; the two saves give the bytes as they are and
// the text as UTF-8.
"use strict";

(function () {
	var lines_per_page = 4000;
	var decoder = new TextDecoder("shift_jis");
	var element = function (id) {
		return document.getElementById(id);
	};
	// The listing as it comes: its bytes, and where each page of lines begins.
	var listing = null;

	// The chunks are kept as they came, not copied into one: the listing
	// then costs its own size and no more.
	function new_listing() {
		return {chunks: [], starts: [], length: 0, pages: [0], lines: 0, shown: -1, done: false,
			started: performance.now()};
	}

	function add_output(bytes) {
		// A trail byte of Shift-JIS is never a line feed, so a page cut
		// after one decodes as the whole does.
		for (var i = bytes.indexOf(10); i >= 0; i = bytes.indexOf(10, i + 1))
			if (++listing.lines % lines_per_page === 0)
				listing.pages.push(listing.length + i + 1);
		listing.chunks.push(bytes);
		listing.starts.push(listing.length);
		listing.length += bytes.length;
		if (listing.shown < 0 && listing.pages.length > 1)
			show_page(0);
	}

	// The listing's bytes from start to end, in one piece.
	function listing_bytes(start, end) {
		var out = new Uint8Array(end - start);
		listing.chunks.forEach(function (chunk, i) {
			var at = listing.starts[i];
			if (at < end && at + chunk.length > start)
				out.set(chunk.subarray(Math.max(0, start - at), Math.min(chunk.length, end - at)),
					Math.max(0, at - start));
		});
		return out;
	}

	function page_count() {
		var last = listing.pages[listing.pages.length - 1];
		return listing.pages.length - (last === listing.length && listing.pages.length > 1 ? 1 : 0);
	}

	function show_page(number) {
		var start = listing.pages[number];
		var end = number + 1 < listing.pages.length ? listing.pages[number + 1] : listing.length;
		element("listing").textContent = decoder.decode(listing_bytes(start, end));
		// For the benchmark: from the choice to the first page shown.
		if (listing.shown < 0)
			document.body.dataset.firstPageMs = Math.round(performance.now() - listing.started);
		listing.shown = number;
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

	// The run under way, stopped when a newer choice is made.
	var stop_run = null;

	function begin(what) {
		if (stop_run)
			stop_run();
		stop_run = null;
		listing = new_listing();
		element("listing").textContent = "";
		element("errors").textContent = "";
		element("page-number").textContent = "";
		["previous", "next", "save-raw", "save-utf8"].forEach(function (id) {
			element(id).disabled = true;
		});
		set_state("working", "Reading " + what + "\u2026");
		return listing.started;
	}

	function fail(shown_name, error) {
		add_error("pavend: " + shown_name + ": " + (error && error.message ? error.message : error));
		set_state("failed", "Nothing listed: " + shown_name + " could not be read (see Errors).");
	}

	// Lists the collection that source gives ({shown_name, top}, or a
	// promise of it).
	async function list(source, what) {
		var started = begin(what);
		// A newer choice takes over: this one then leaves the page alone.
		var mine = listing;
		var gathered;
		try {
			source = await source;
			gathered = await pavend_collection.gather(source.top, source.shown_name);
		} catch (e) {
			if (mine === listing)
				fail(e.shown_name || source.shown_name || what, e);
			return;
		}
		if (mine !== listing)
			return;
		stop_run = pavend_run.start(gathered.files, {
			output: function (stream, bytes) {
				if (stream === 1)
					add_output(bytes);
				else
					decoder.decode(bytes).split("\n").forEach(function (line) {
						if (line !== "")
							add_error(line);
					});
			},
			failed: function (text) {
				listing.done = true;
				fail(source.shown_name, text);
			},
			done: function (message) {
				listing.done = true;
				show_page(Math.max(listing.shown, 0));
				document.body.dataset.listingMs = Math.round(message.ms);
				document.body.dataset.readingMs = Math.round(message.reading_ms);
				element("save-raw").disabled = element("save-utf8").disabled = false;
				var seconds = ((performance.now() - started) / 1000).toFixed(2);
				var summary = plural(message.question_count, "question", "questions") + " from " +
					plural(message.files_opened, "question file", "question files") + " in " +
					source.shown_name + ", listed in " + seconds + " s (" +
					(message.ms / 1000).toFixed(2) + " s of it the listing itself, " +
					(message.reading_ms / 1000).toFixed(2) + " s reading the question files); " +
					plural(listing.lines, "line", "lines") + ".";
				if (message.files_opened === 0 && message.status === 0)
					summary = "Nothing listed: " +
						pavend_collection.nothing_found(gathered.files, source.shown_name) + ".";
				if (message.status !== 0)
					set_state("failed", summary + " Some of it could not be read (see Errors).");
				else
					set_state("listed", summary);
			}
		});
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
		save(new Blob(listing.chunks, {type: "application/octet-stream"}), "pavend-listing.txt");
	});
	element("save-utf8").addEventListener("click", function () {
		// Chunk by chunk, a character cut between two decoded as one; each
		// chunk's text joins the Blob at once, so that the text of only one
		// is held here at a time.
		var streaming = new TextDecoder("shift_jis");
		var blob = new Blob([]);
		listing.chunks.forEach(function (chunk) {
			blob = new Blob([blob, streaming.decode(chunk, {stream: true})]);
		});
		save(new Blob([blob, streaming.decode()], {type: "text/plain;charset=utf-8"}),
			"pavend-listing-utf8.txt");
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

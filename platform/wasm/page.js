// SPDX-License-Identifier: ISC
// The page: takes a collection from the pickers or a drop, lists it (run.js)
// and shows the listing decoded from Shift-JIS a page of records at a time,
// with the errors beside it; the two saves give the bytes as they are and
// the text as UTF-8. The listing is not kept: each page shown, and each
// save, lists again what it needs (pages.js).
"use strict";

(function () {
	// About 4,000 lines: a page that the browser lays out at once.
	var records_per_page = 500;
	var decoder = new TextDecoder("shift_jis");
	var element = function (id) {
		return document.getElementById(id);
	};
	// The collection listed last: its files, the page index, and the run's
	// outcome once it is done.
	var listing = null;

	function new_listing() {
		return {files: null, index: pavend_pages.new_index(), shown: -1, asked: 0, done: null,
			started: performance.now()};
	}

	function page_count() {
		return pavend_pages.page_count(listing.index, records_per_page, listing.done !== null);
	}

	function show_navigation() {
		var count = page_count();
		var number = listing.shown;
		element("page-number").textContent = listing.index.count === 0 || number < 0 ? "" :
			"Page " + (number + 1) + " of " + (listing.done ? count : "at least " + count);
		element("previous").disabled = number <= 0;
		element("next").disabled = number < 0 || number + 1 >= count;
		element("go").disabled = count === 0;
		element("page-wanted").max = Math.max(1, count);
	}

	// The page's text in blocks of lines, each laid out only as it comes
	// into view: 4,000 lines at once take the browser a few hundred
	// milliseconds.
	function show_text(text) {
		var blocks = document.createDocumentFragment();
		for (var at = 0; at < text.length;) {
			var end = at;
			for (var n = 0; n < 200 && end < text.length; n++)
				end = (text.indexOf("\n", end) + 1) || text.length;
			var block = document.createElement("div");
			block.textContent = text.slice(at, end);
			blocks.appendChild(block);
			at = end;
		}
		element("listing").replaceChildren(blocks);
	}

	// Lists the page again and shows it, unless another page has been asked
	// for since, or another collection chosen.
	async function show_page(number) {
		var mine = listing, asked = ++mine.asked;
		var began = performance.now();
		var done;
		try {
			done = await pavend_run.list_page(pavend_pages.page(mine.index, number, records_per_page));
		} catch (e) {
			done = {status: 1, stdout: new Uint8Array(0),
				stderr: new TextEncoder().encode("pavend: " + e + "\n")};
		}
		if (mine !== listing || asked !== mine.asked)
			return;
		show_text(decoder.decode(done.stdout));
		pavend_search.mark(element("listing"), number);
		// For the benchmark: from the choice to the first page shown, and
		// from asking for a page to its text in place.
		if (mine.shown < 0)
			document.body.dataset.firstPageMs = Math.round(performance.now() - mine.started);
		document.body.dataset.pageMs = (performance.now() - began).toFixed(1);
		document.body.dataset.page = element("page-wanted").value = number + 1;
		mine.shown = number;
		show_navigation();
		if (done.stderr.length !== 0) {
			mine.broken = true;
			add_errors(done.stderr);
			set_state("failed", "Page " + (number + 1) + " could not be listed again: " +
				"the collection could not be read (see Errors).");
		}
	}

	function add_error(line) {
		element("errors").textContent += line + "\n";
	}

	// The names in error lines are spelt as the drive spells them: UTF-8
	// from the page, Joliet and Rock Ridge, else most likely Shift-JIS.
	function error_text(bytes) {
		try {
			return new TextDecoder("utf-8", {fatal: true}).decode(bytes);
		} catch (e) {
			return decoder.decode(bytes);
		}
	}

	function add_errors(bytes) {
		error_text(bytes).split("\n").forEach(function (line) {
			if (line !== "")
				add_error(line);
		});
	}

	function set_state(state, summary) {
		element("summary").textContent = summary;
		document.body.dataset.state = state;
	}

	function plural(count, one, many) {
		return count.toLocaleString("en") + " " + (count === 1 ? one : many);
	}

	// The run under way (a listing or a save), stopped when a newer choice
	// is made.
	var stop_run = null;

	function begin(what) {
		if (stop_run)
			stop_run();
		stop_run = null;
		listing = new_listing();
		pavend_search.reset();
		element("listing").textContent = "";
		element("errors").textContent = "";
		element("page-number").textContent = "";
		["previous", "next", "go", "save-raw", "save-utf8"].forEach(function (id) {
			element(id).disabled = true;
		});
		set_state("working", "Reading " + what + "\u2026");
		return listing.started;
	}

	function fail(shown_name, error) {
		add_error("pavend: " + shown_name + ": " + (error && error.message ? error.message : error));
		set_state("failed", "Nothing listed: " + shown_name + " could not be read (see Errors).");
	}

	// Lists the collection on the drive that source gives (collection.js),
	// or a promise of it: the module finds its question files, and says
	// where it looked when it finds none.
	async function list(source, what) {
		var started = begin(what);
		// A newer choice takes over: this one then leaves the page alone.
		var mine = listing;
		var found;
		try {
			source = await source;
			mine.shown_name = error_text(Uint8Array.from(source.shown, function (c) {
				return c.charCodeAt(0);
			}));
			found = await pavend_run.locate(source);
		} catch (e) {
			if (mine === listing)
				fail(mine.shown_name || what, e);
			return;
		}
		if (mine !== listing)
			return;
		if (found.files.length === 0 && found.status === 0) {
			var line = error_text(found.stderr).trim().replace(/^pavend: /, "");
			return set_state("listed", "Nothing listed: " + line + ".");
		}
		add_errors(found.stderr);
		if (found.files.length === 0)
			return set_state("failed", "Nothing listed: " + mine.shown_name +
				" could not be read (see Errors).");
		var source_status = found.status;
		mine.files = found.files;
		stop_run = pavend_run.list(found.files, {
			listed: function (file, count) {
				pavend_pages.note(mine.index, file, count);
				if (mine.shown < 0 && mine.asked === 0 && mine.index.count >= records_per_page)
					show_page(0);
				else
					show_navigation();
			},
			output: function (stream, bytes) {
				add_errors(bytes);
			},
			failed: function (text) {
				mine.done = {status: 1};
				fail(mine.shown_name, text);
			},
			done: function (message) {
				stop_run = null;
				message.status = Math.max(message.status, source_status);
				mine.done = message;
				if (mine.shown < 0 && mine.asked === 0)
					show_page(0);
				else
					show_navigation();
				document.body.dataset.listingMs = Math.round(message.ms);
				document.body.dataset.readingMs = Math.round(message.reading_ms);
				element("save-raw").disabled = element("save-utf8").disabled = false;
				var seconds = ((performance.now() - started) / 1000).toFixed(2);
				var summary = plural(message.question_count, "question", "questions") + " from " +
					plural(message.files_opened, "question file", "question files") + " in " +
					mine.shown_name + ", listed in " + seconds + " s (" +
					(message.ms / 1000).toFixed(2) + " s of it the listing itself, " +
					(message.reading_ms / 1000).toFixed(2) + " s reading the question files); " +
					plural(message.lines, "line", "lines") + ".";
				if (message.status !== 0 || mine.broken)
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

	// Lists the whole collection again for a save: the output joins the
	// Blob as it comes (as text, through a streaming decoder, which joins a
	// character cut between two pieces), a few MiB at a time, so that no more
	// is held here; a Blob made anew for each small piece costs seconds. A
	// run that meets errors the listing did not meet saves nothing: the
	// collection could not be read again.
	function save_listing(as_text, name) {
		var mine = listing;
		var streaming = new TextDecoder("shift_jis");
		var blob = new Blob([]);
		var pieces = [], held = 0;
		var errors = [];
		function join() {
			blob = new Blob([blob].concat(pieces));
			pieces = [];
			held = 0;
		}
		element("save-raw").disabled = element("save-utf8").disabled = true;
		stop_run = pavend_run.list(mine.files, {
			output: function (stream, bytes) {
				if (stream === 2)
					return errors.push(bytes.slice());
				pieces.push(as_text ? streaming.decode(bytes, {stream: true}) : bytes.slice());
				held += bytes.length;
				if (held >= 4 << 20)
					join();
			},
			failed: function (text) {
				fail(mine.shown_name, text);
			},
			done: function (message) {
				stop_run = null;
				element("save-raw").disabled = element("save-utf8").disabled = false;
				if (message.status !== 0 && mine.done.status === 0) {
					errors.forEach(add_errors);
					set_state("failed", "Not saved: " + mine.shown_name +
						" could not be read again (see Errors).");
					return;
				}
				if (as_text)
					pieces.push(streaming.decode());
				join();
				save(new Blob([blob], {type: as_text ? "text/plain;charset=utf-8" :
					"application/octet-stream"}), name);
			}
		}, true);
	}

	element("save-raw").addEventListener("click", function () {
		save_listing(false, "pavend-listing.txt");
	});
	element("save-utf8").addEventListener("click", function () {
		save_listing(true, "pavend-listing-utf8.txt");
	});
	element("previous").addEventListener("click", function () {
		show_page(listing.shown - 1);
	});
	element("next").addEventListener("click", function () {
		show_page(listing.shown + 1);
	});
	element("go-to").addEventListener("submit", function (event) {
		event.preventDefault();
		var number = Math.floor(Number(element("page-wanted").value)) - 1;
		if (listing && listing.shown >= 0 && number >= 0 && number < page_count())
			show_page(number);
	});

	element("folder").addEventListener("change", function () {
		if (this.files.length)
			list(pavend_collection.from_picked_folder(this.files), "the folder");
	});
	element("image").addEventListener("change", function () {
		var file = this.files[0];
		if (file)
			list(pavend_collection.from_image(file), file.name);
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
					folders.push(pavend_collection.handle_folder(handle));
				else if (!handle && entries[i] && entries[i].isDirectory)
					folders.push(pavend_collection.entry_folder(entries[i]));
			}
			if (folders.length)
				return folders[0];
			if (files.length === 1 && !pavend_collection.question_name.test(files[0].name))
				return pavend_collection.from_image(files[0]);
			return pavend_collection.from_loose_files(files);
		})(), "what was dropped");
	});
	pavend_search.setup({listing: function () {
		return listing;
	}, shown: function () {
		return listing ? listing.shown : -1;
	}, show_page: show_page, records_per_page: records_per_page});
	document.body.dataset.state = "ready";
})();

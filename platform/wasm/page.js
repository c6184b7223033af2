// SPDX-License-Identifier: ISC
// The page: takes a collection from the pickers or a drop, lists it (run.js)
// and shows the listing decoded from Shift-JIS a page of records at a time,
// with the errors beside it; the saves give the bytes as they are, the
// text as UTF-8, and the records as rows (exports.js). The listing is not kept: each page shown, and each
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

	// Files that can no longer be read leave nothing to page through.
	function show_navigation() {
		var count = page_count();
		var number = listing.shown;
		element("page-number").textContent = listing.index.count === 0 || number < 0 ? "" :
			"Page " + (number + 1) + " of " + (listing.done ? count : "at least " + count);
		element("previous").disabled = listing.gone || number <= 0;
		element("next").disabled = listing.gone || number < 0 || number + 1 >= count;
		element("go").disabled = listing.gone || count === 0;
		element("page-wanted").max = Math.max(1, count);
	}

	// Every button of the saves (the listing in its forms) is there to use
	// when a listing with questions is done, its files still readable, and
	// no save is under way.
	function set_saves() {
		var can = listing !== null && listing.done !== null && listing.done.question_count > 0 &&
			!listing.gone && !listing.saving;
		document.querySelectorAll(".saves button").forEach(function (button) {
			button.disabled = !can;
		});
	}

	// The top of the page just shown, in view: the listing from its first
	// line, and the window scrolled the least that shows the listing whole
	// under its buttons, or else (a phone: the listing fills the screen
	// below them) puts the buttons at its top.
	function show_top() {
		var box = element("listing"), pane = box.closest("section"), nav = pane.querySelector("nav");
		box.scrollTop = 0;
		pane.style.setProperty("--above", (box.getBoundingClientRect().top -
			nav.getBoundingClientRect().top) + "px");
		var top = nav.getBoundingClientRect().top, bottom = box.getBoundingClientRect().bottom;
		if (bottom - top > window.innerHeight || top < 0)
			window.scrollBy(0, top);
		else if (bottom > window.innerHeight)
			window.scrollBy(0, bottom - window.innerHeight);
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
		if (mine !== listing || asked !== mine.asked || mine.gone)
			return;
		// A page that meets errors the whole listing did not meet: its
		// files went away or changed. The page shown stays.
		if (done.stderr.length !== 0 && mine.done && mine.done.status === 0 && !mine.broken)
			return files_gone(mine, [done.stderr], "Page " + (number + 1) + " not shown");
		show_text(decoder.decode(done.stdout));
		show_top();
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

	// A stream of the browser's that gave nothing for seconds (bytes.js):
	// the file is read on all the same, only more slowly.
	pavend_bytes.stuck = function (name) {
		add_error("pavend: " + error_text(Uint8Array.from(name, function (c) {
			return c.charCodeAt(0);
		})) + ": the browser's stream of it stopped; read on a piece at a time");
	};

	// The summary's "Errors" leads to them: on a phone they are a screen
	// or more below it.
	function set_state(state, summary) {
		var parts = summary.split("(see Errors)");
		element("summary").textContent = parts[0];
		if (parts.length > 1) {
			var link = document.createElement("a");
			link.href = "#errors-heading";
			link.textContent = "see Errors";
			element("summary").append("(", link, ")" + parts.slice(1).join("(see Errors)"));
		}
		document.body.dataset.state = state;
	}

	// Said once for a listing, whatever asks for its files after.
	function files_gone(mine, errors, what) {
		mine.gone = true;
		errors.forEach(add_errors);
		add_error("pavend: " + mine.shown_name + ": the files can no longer be read; " +
			"choose the collection again");
		show_navigation();
		set_saves();
		set_state("failed", what + ": " + mine.shown_name + " can no longer be read; " +
			"choose the collection again (see Errors).");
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
		delete document.body.dataset.page;
		["previous", "next", "go"].forEach(function (id) {
			element(id).disabled = true;
		});
		set_saves();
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
				if (!mine.first && mine.index.count >= records_per_page)
					mine.first = show_page(0);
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
			// The state says listed once the first page is in place: what
			// reads the page then finds it there.
			done: async function (message) {
				stop_run = null;
				message.status = Math.max(message.status, source_status);
				mine.done = message;
				show_navigation();
				await (mine.first || (mine.first = show_page(0)));
				if (mine !== listing || mine.gone)
					return;
				document.body.dataset.listingMs = Math.round(message.ms);
				document.body.dataset.readingMs = Math.round(message.reading_ms);
				set_saves();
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

	// The saves by their buttons' ids: the listing as pavend prints it, as
	// UTF-8 text, and the exports (exports.js), each {name, type, text (the
	// listing decoded), head, row, tail (an export's)}.
	var saves = {
		"save-raw": {name: "pavend-listing.txt", type: "application/octet-stream"},
		"save-utf8": {name: "pavend-listing-utf8.txt", type: "text/plain;charset=utf-8", text: true}
	};
	Object.keys(pavend_exports.formats).forEach(function (key) {
		saves["save-" + key] = pavend_exports.formats[key];
	});

	// The object URL goes as soon as the link is clicked: the click has
	// taken the Blob for its download by then (tested in Chromium, Firefox
	// and WebKit), and the Blob is freed once nothing else holds it, so a
	// save right after it does not hold both.
	function save(blob, name) {
		var link = document.createElement("a");
		link.href = URL.createObjectURL(blob);
		link.download = name;
		document.body.appendChild(link);
		link.click();
		link.remove();
		URL.revokeObjectURL(link.href);
	}

	// Where the browser writes a file the user picks a part at a time
	// (showSaveFilePicker), a save holds no more than a few MiB of it: asked
	// for at the click, which the picker needs. Elsewhere, or if the picker
	// fails, the save gathers its bytes in a Blob that a download reads.
	function pick_file(name) {
		if (typeof window.showSaveFilePicker !== "function")
			return null;
		try {
			return window.showSaveFilePicker({suggestedName: name}).then(function (handle) {
				return handle.createWritable();
			});
		} catch (e) {
			return null;
		}
	}

	// Lists the whole collection again for a save: the output is gathered
	// in one buffer of a few MiB (text as UTF-8, through a streaming decoder,
	// which joins a character cut between two pieces), which goes to the
	// file picked, or joins the Blob, each time it is full and is then used
	// again, so that no more is held here and nothing is left behind for the
	// collector; a Blob made anew for each small piece costs seconds. An
	// export takes, instead of the output, the records of each part the run
	// listed, a row each. A run that meets errors the listing did not meet
	// saves nothing (a file picked is left as it was): the collection could
	// not be read again.
	async function save_listing(how, picked) {
		var mine = listing;
		var writable = null;
		mine.saving = true;
		set_saves();
		if (picked) {
			try {
				writable = await picked;
			} catch (e) {
				if (e && e.name === "AbortError") {
					mine.saving = false;	// the user chose no file
					return set_saves();
				}
			}
			if (mine !== listing)
				return writable && writable.abort();
		}
		var streaming = new TextDecoder("shift_jis"), encoder = new TextEncoder();
		var blob = new Blob([]);
		var gathered = new Uint8Array(4 << 20), held = 0, rows = 0;
		var errors = [];
		// The writes under way: each takes the buffer as it is, which comes
		// back to be filled again once written, so that a few buffers serve
		// the whole save and leave nothing for the collector.
		var writing = Promise.resolve(), unwritten = 0, write_error = null, spare = [];
		function join() {
			if (!writable) {
				blob = new Blob([blob, gathered.subarray(0, held)]);
			} else if (held) {
				var full = gathered, length = held;
				gathered = spare.pop() || new Uint8Array(full.length);
				unwritten++;
				writing = writing.then(function () {
					return write_error ? null : writable.write(full.subarray(0, length));
				}).catch(function (e) {
					write_error = write_error || e;
				}).then(function () {
					unwritten--;
					spare.push(full);
				});
			}
			held = 0;
		}
		function add_bytes(bytes) {
			for (var at = 0; at < bytes.length;) {
				var length = Math.min(bytes.length - at, gathered.length - held);
				gathered.set(bytes.subarray(at, at + length), held);
				held += length;
				at += length;
				if (held === gathered.length)
					join();
			}
		}
		function add(text) {
			for (;;) {
				var done = encoder.encodeInto(text, gathered.subarray(held));
				held += done.written;
				if (done.read === text.length)
					return;
				join();
				text = text.slice(done.read);
			}
		}
		if (how.head)
			add(how.head);
		var stop = pavend_run.list(mine.files, {
			drain: writable && function () {
				return unwritten > 1 ? writing : null;
			},
			output: function (stream, bytes) {
				if (stream === 2)
					return errors.push(bytes.slice());
				if (how.text)
					add(streaming.decode(bytes, {stream: true}));
				else
					add_bytes(bytes);
			},
			records: how.row && function (file, part, first, count) {
				var text = "";
				for (var k = 0; k < count; k++, rows++)
					text += how.row(pavend_exports.row(part, k, rows + 1, file.name, first + k + 1), rows === 0);
				add(text);
			},
			failed: function (text) {
				mine.saving = false;
				if (writable)
					writable.abort().catch(function () {});
				fail(mine.shown_name, text);
				set_saves();
			},
			done: async function (message) {
				stop_run = null;
				if (message.status !== 0 && mine.done.status === 0 && !mine.broken) {
					mine.saving = false;
					if (writable)
						writing.then(function () {
							return writable.abort();
						}).catch(function () {});
					return files_gone(mine, errors, "Not saved");
				}
				if (how.text)
					add(streaming.decode());
				if (how.tail)
					add(how.tail);
				join();
				if (writable) {
					await writing;
					if (!write_error)
						await writable.close().catch(function (e) {
							write_error = e;
						});
				}
				mine.saving = false;
				set_saves();
				if (write_error) {
					writable.abort().catch(function () {});
					add_error("pavend: " + how.name + ": " + (write_error.message || write_error));
					set_state("failed", "Not saved: the file chosen could not be written (see Errors).");
				} else if (!writable) {
					save(new Blob([blob], {type: how.type}), how.name);
				}
			}
		}, !how.row);
		// Stopped by a newer choice, it leaves the file picked as it was.
		stop_run = function () {
			stop();
			if (writable)
				writable.abort().catch(function () {});
		};
	}

	Object.keys(saves).forEach(function (id) {
		element(id).addEventListener("click", function () {
			save_listing(saves[id], pick_file(saves[id].name));
		});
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
		if (listing && listing.shown >= 0 && !listing.gone && number >= 0 && number < page_count())
			show_page(number);
	});

	// Keys of the page's own, none that the browser has a use for: ] and [
	// turn the page, g goes to the page number, / to the search field, n and
	// N to the next and the previous hit. Not with Ctrl, Alt or Meta (the
	// browser's), nor while a field takes what is typed.
	var key_buttons = {"]": "next", "[": "previous", "n": "next-hit", "N": "previous-hit"};
	var key_fields = {"g": "page-wanted", "/": "search"};
	document.addEventListener("keydown", function (event) {
		if (event.ctrlKey || event.altKey || event.metaKey || event.isComposing || event.defaultPrevented ||
		    event.target.closest("input, textarea, select, [contenteditable]"))
			return;
		var button = element(key_buttons[event.key]), field = element(key_fields[event.key]);
		if (button) {
			event.preventDefault();
			if (!button.disabled)
				button.click();
		} else if (field && !field.disabled) {
			event.preventDefault();
			field.focus();
			if (field.select)
				field.select();
		}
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

// SPDX-License-Identifier: ISC
// The runs of the module for the page. The lister reads synchronously, and
// a Blob is read only by waiting, so a question file is read ahead a part
// at a time and each part is listed by a run of its own, numbered on from
// the run before it (pages.js views). A part is read through the Blob's
// byte stream into one buffer that every part reuses: reads that each make
// an ArrayBuffer leave it all as garbage until the next collection, as much
// as the files read. A page is listed the same way, from the parts it needs.
"use strict";

var pavend_run = (function () {
	// Compiled once; each run is an instance of its own, with fresh memory.
	var module_text = atob(document.getElementById("module").textContent.trim());
	var module = WebAssembly.compile(Uint8Array.from(module_text, function (c) {
		return c.charCodeAt(0);
	}));
	var header_size = 112, record_size = 256;
	// The bytes of records read ahead for one run: few runs, little held.
	var part_bytes = 4 << 20;

	// The parts of file, asked for in order, each as a file for the host:
	// from 0 to end, then each from 112 bytes before the end of the one
	// before it. They come through one byte stream of the file, read into one
	// buffer (holder.buffer, which every file's parts take in turn: one
	// left to the collector for each would be as much as the files read),
	// which grows as needed and moves with each read; a browser
	// whose stream cannot read into a buffer given reads each part as a copy.
	// A part that cannot be read becomes a file whose read fails, which the
	// lister then reports as it reports any other.
	function part_reader(file, holder) {
		// (A buffer that has moved away has no bytes left.)
		var reader, buffer = holder.buffer && holder.buffer.byteLength ? holder.buffer : null;
		holder.buffer = null;
		// The bytes of the file that buffer holds, from its start.
		var held_start = 0, held_end = 0;
		async function read(start, end) {
			if (reader === undefined) {
				try {
					reader = file.blob.stream().getReader({mode: "byob"});
				} catch (e) {
					reader = null;
				}
			}
			if (!reader)
				return new Uint8Array(await file.blob.slice(start, end).arrayBuffer());
			var length = end - start, kept = held_end - start;
			if (!buffer || buffer.byteLength < length) {
				var larger = new ArrayBuffer(Math.max(length, 65536));
				if (buffer)
					new Uint8Array(larger).set(new Uint8Array(buffer, 0, held_end - held_start));
				buffer = larger;
			}
			new Uint8Array(buffer).copyWithin(0, start - held_start, held_end - held_start);
			held_start = start;
			held_end = start + kept;
			while (held_end < end) {
				var got = await reader.read(new Uint8Array(buffer, held_end - start, end - held_end));
				if (got.done)
					throw new Error("the file ends at byte " + held_end + ", before byte " + end);
				buffer = got.value.buffer;
				held_end += got.value.length;
			}
			return new Uint8Array(buffer, 0, length);
		}
		return {
			next: async function (start, end) {
				var view = pavend_pages.view_file(file, start, end);
				if (!view.blob)
					return view;
				try {
					return {path: view.path, size: view.size, bytes: await read(start, end)};
				} catch (e) {
					return {path: view.path, size: view.size, read: function () {
						throw e;
					}};
				}
			},
			// The rest of the file is not read: its stream is closed.
			done: function () {
				holder.buffer = buffer;
				if (reader)
					reader.cancel().catch(function () {});
			}
		};
	}

	// The question files of the drive's files (as host.js takes them) in the
	// order the lister opens them: a run over the same names, each empty.
	function listing_order(compiled, files) {
		var order = [];
		pavend_host.run(compiled, {Q: files.map(function (file) {
			return file.folder ? file : {path: file.path, size: 0, bytes: new Uint8Array(0), file: file};
		})}, "", {on_open: function (empty) {
			order.push(empty.file);
		}});
		return order;
	}

	// Lists the drive's files. on: {output(stream, bytes), listed(file,
	// count), done(message), failed(text)}, where message is {status,
	// files_opened, question_count, lines, ms (the lister's own time),
	// run_ms, reading_ms}. Standard output comes to on.output with
	// keep_output, as a view valid during the call, else only its lines are
	// counted; standard error always comes, in whole lines. on.listed: the
	// count stands at count with file's records. Returns a function that stops the run,
	// after which nothing more is called.
	function list(files, on, keep_output) {
		var stopped = false;
		(async function () {
			var compiled = await module;
			var began = performance.now();
			var message = {status: 0, files_opened: 0, question_count: 0, lines: 0, ms: 0,
				reading_ms: 0};
			var order = listing_order(compiled, files);
			var holder = {};
			var records = Math.max(1, Math.floor((window.pavend_slice_bytes || part_bytes) / record_size));
			// An error line comes in pieces; it goes on whole, once its run
			// is over.
			var errors = [];
			var output = function (stream, bytes) {
				if (stream === 2)
					errors.push(String.fromCharCode.apply(null, bytes));
				else if (keep_output)
					on.output(stream, bytes);
			};
			for (var i = 0; i < order.length; i++) {
				var file = order[i];
				var parts = part_reader(file, holder);
				for (var first = 0; ; first += records) {
					var end = Math.min(file.size, header_size + (first + records) * record_size);
					var reading = performance.now();
					var part = await parts.next(first * record_size, end);
					if (stopped)
						return parts.done();
					var running = performance.now();
					message.reading_ms += running - reading;
					var count = message.question_count;
					var done = pavend_host.run(compiled, {Q: [part]}, "", {question_count: count,
						count_lines: !keep_output, on_output: output});
					message.ms += performance.now() - running;
					if (errors.length)
						on.output(2, Uint8Array.from(errors.join(""), function (c) {
							return c.charCodeAt(0);
						}));
					errors = [];
					message.lines += done.lines;
					message.question_count = done.question_count;
					message.status = Math.max(message.status, done.status);
					if (on.listed)
						on.listed(file, done.question_count);
					// The file's end, its end record, or an error ends it.
					if (end >= file.size || done.question_count - count < records || done.status !== 0)
						break;
				}
				parts.done();
			}
			message.files_opened = order.length;
			message.run_ms = performance.now() - began;
			on.done(message);
		})().catch(function (e) {
			if (!stopped)
				on.failed(String(e));
		});
		return function () {
			stopped = true;
		};
	}

	// Lists one page (pavend_pages.page) again: resolves to what host.js's
	// run gives.
	async function list_page(page) {
		var compiled = await module;
		var files = [];
		for (var i = 0; i < page.views.length; i++) {
			var view = page.views[i];
			var part = pavend_pages.view_file(view.file, view.start, view.end);
			if (part.blob) {
				try {
					part.bytes = new Uint8Array(await part.blob.arrayBuffer());
				} catch (e) {
					part.read = function () {
						throw e;
					};
				}
				part.blob = null;
			}
			files.push(part);
		}
		return pavend_host.run(compiled, {Q: files}, "", {question_count: page.first});
	}

	return {list: list, list_page: list_page};
})();

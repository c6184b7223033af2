// SPDX-License-Identifier: ISC
// The runs of the module for the page. The module is synchronous and a
// Blob is read only by waiting, so first the module locates the question
// files on the drive, run again after each read of what it asked for and
// did not find held (collection.js); each file it found is then read a part
// at a time (bytes.js), each part listed by a run of its own that opens it
// by its path, numbered on from the run before (pages.js views). A page is
// listed the same way, from the parts it needs.
"use strict";

var pavend_run = (function () {
	// Compiled once; each run is an instance of its own, with fresh memory.
	// The page holds it zlib-compressed, in base64.
	var module_text = atob(document.getElementById("module").textContent.trim());
	var module = new Response(new Blob([Uint8Array.from(module_text, function (c) {
		return c.charCodeAt(0);
	})]).stream().pipeThrough(new DecompressionStream("deflate"))).arrayBuffer()
		.then(function (bytes) {
			return WebAssembly.compile(bytes);
		});
	var header_size = 112, record_size = 256;
	// The bytes of records read ahead for one run: few runs, little held.
	var part_bytes = 4 << 20;
	// Each run reads at least one more folder or slice: a real drive needs
	// a few, one damaged to loop on its reads would need them without end.
	var most_runs = 1000;

	// The question files of drive, as the module finds them: {files (as
	// list takes them), status, stderr} of the last locating run, the only
	// one that ran with all it asked for.
	async function locate(drive) {
		var compiled = await module;
		for (var runs = 1; ; runs++) {
			var located = [];
			var done = pavend_host.run(compiled, [], "", {drives: {Q: drive}, locate: true,
				on_located: function (found) {
					located.push(found);
				}});
			if (!drive.waiting())
				return {files: await files_of(drive, located), status: done.status, stderr: done.stderr};
			if (runs === most_runs)
				throw new Error("the drive is still not read after " + runs + " runs");
			await drive.fetch();
		}
	}

	// Each located file as list reads it: a file of the folder, or the
	// slices of the image its bytes lie in, as they stand or to be inflated;
	// a file of an image is checked as it is read. name: the file's name as
	// the drive spells it.
	async function files_of(drive, located) {
		var files = [];
		for (var i = 0; i < located.length; i++) {
			var found = located[i];
			if (found.how === 0) {
				var blob = await drive.file(found.id);
				files.push({path: found.path, name: blob.name, size: blob.size, blob: blob});
				continue;
			}
			// A file in more than one run of the image is read by spans of
			// it (bytes.js); else it is its slice, or the slices of its
			// runs in its order: nothing is copied.
			var by_spans = found.how === 1 && found.runs.length > 2, slices = [];
			for (var r = 0; r < found.runs.length && !by_spans; r += 2)
				slices.push(drive.blob.slice(found.runs[r], found.runs[r] + found.runs[r + 1]));
			var slice = by_spans ? null : slices.length === 1 ? slices[0] : new Blob(slices);
			files.push({path: found.path, name: found.drive_path.slice(found.drive_path.lastIndexOf("/") + 1),
				size: found.size, blob: found.how === 1 ? slice : null,
				deflated: found.how === 2 ? slice : null, image: by_spans ? drive.blob : null,
				located: found, drive: drive});
		}
		return files;
	}

	// A part's read that gives the bytes that came before error, then fails.
	function failing_read(error) {
		var held = error.held || new Uint8Array(0);
		return function (position, count) {
			if (position < held.length)
				return held.subarray(position, position + count);
			throw error;
		};
	}

	// Lists files (as locate gives them). on: {output(stream, bytes),
	// listed(file, count), records(file, part, first, count), drain() (a
	// promise the run waits for after each part, or nothing), done(message),
	// failed(text)}, where message is
	// {status, files_opened, question_count, lines, ms (the lister's own
	// time), run_ms, reading_ms}. Standard output comes to on.output with
	// keep_output, as a view valid during the call, else only its lines are
	// counted; standard error always comes, in whole lines. on.listed: the
	// count stands at count with file's records. on.records: a run listed
	// count records of part (a view valid during the call: header_size
	// bytes, then the records), the first of them record first of file,
	// counted from 0. Returns a function that
	// stops the run, after which nothing more is called.
	function list(files, on, keep_output) {
		var stopped = false;
		(async function () {
			var compiled = await module;
			var began = performance.now();
			var message = {status: 0, files_opened: 0, question_count: 0, lines: 0, ms: 0,
				reading_ms: 0};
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
			var tell_errors = function () {
				if (errors.length)
					on.output(2, Uint8Array.from(errors.join(""), function (c) {
						return c.charCodeAt(0);
					}));
				errors = [];
			};
			var i;
			for (i = 0; i < files.length; i++) {
				var file = files[i];
				var parts = pavend_bytes.part_reader(file, holder, file.located ? {module: compiled,
					drives: {Q: file.drive}, output: output, failed: function () {
						message.status = 1;
					}} : null);
				for (var first = 0; ; first += records) {
					var end = Math.min(file.size, header_size + (first + records) * record_size);
					var reading = performance.now();
					var part = {path: file.path};
					try {
						part.bytes = await parts.read(first * record_size, end);
						part.size = part.bytes.length;
					} catch (e) {
						// The lister lists what came, then reports the
						// failure as it reports any other.
						part.size = end - first * record_size;
						part.read = failing_read(e);
						part.held = e.held || new Uint8Array(0);
					}
					if (stopped)
						return parts.done();
					var running = performance.now();
					message.reading_ms += running - reading;
					var count = message.question_count;
					tell_errors();
					var done = pavend_host.run(compiled, [part], "", {question_count: count,
						count_lines: !keep_output, on_output: output});
					message.ms += performance.now() - running;
					tell_errors();
					message.lines += done.lines;
					message.question_count = done.question_count;
					message.status = Math.max(message.status, done.status);
					if (on.records)
						on.records(file, part.bytes || part.held, first, done.question_count - count);
					if (on.listed)
						on.listed(file, done.question_count);
					// A save that writes as it goes holds the run back
					// until its writes catch up.
					if (on.drain)
						await on.drain();
					if (stopped)
						return parts.done();
					// The file's end, its end record, or an error ends it.
					if (end >= file.size || part.size < end - first * record_size ||
					    done.question_count - count < records || done.status !== 0)
						break;
				}
				await parts.done();
				tell_errors();
				// Damage ends the drive's reading, as for a computer's.
				if (holder.broken)
					break;
			}
			message.files_opened = Math.min(i + 1, files.length);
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
			var part = {path: view.file.path, size: view.end - view.start};
			try {
				part.bytes = await pavend_bytes.range(view.file, view.start, view.end);
				part.size = part.bytes.length;
			} catch (e) {
				part.read = failing_read(e);
			}
			files.push(part);
		}
		return pavend_host.run(compiled, files, "", {question_count: page.first});
	}

	return {locate: locate, list: list, list_page: list_page};
})();

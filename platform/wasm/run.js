// SPDX-License-Identifier: ISC
// The runs of the module for the page. A run of the whole drive goes in a
// Worker, where the lister's reads of a Blob can be served synchronously:
// each question file is read in bounded slices, so that no more of it is
// held than one slice. A run that lists the drive keeps none of its output,
// only where each file's records stand in the count; a run for a save sends
// its output back in the buffers of slices already listed, as they fill. A
// page is listed again in the page itself, from the few bytes it needs.
"use strict";

var pavend_run = (function () {
	// Compiled once, and handed to each run's Worker as it is: code that the
	// engine has optimised for one run then serves the next.
	var module_text = atob(document.getElementById("module").textContent.trim());
	var module = WebAssembly.compile(Uint8Array.from(module_text, function (c) {
		return c.charCodeAt(0);
	}));

	// The run in the Worker: the host's script, then this.
	function worker_main() {
		self.onmessage = function (event) {
			var job = event.data;
			// A slice of a Blob read synchronously costs Chromium a few
			// milliseconds however small it is, so slices are large; and
			// the lister's own time leaves out the time spent waiting for them.
			var slice_bytes = job.slice_bytes || 4 << 20;
			var reader = new FileReaderSync();
			var reading_ms = 0;
			// The slice that the lister reads now, and buffers whose bytes it
			// has taken: the listing is copied into those, whose memory is
			// already in use, rather than into new memory, which costs the
			// system a fault for each page of it.
			var slice = null;
			var spare = [];
			var out = null, out_at = 0;

			// The listing is smaller than the files it comes from, so that
			// slices pile up: past two, each is let go at once, not when the
			// garbage is collected.
			function retire_slice() {
				if (slice && job.keep_output &&
				    slice.bytes.byteLength >= Math.min(65536, slice_bytes) && spare.length < 2)
					spare.push(slice.bytes.buffer);
				else if (slice && slice.bytes.buffer.transfer)
					slice.bytes.buffer.transfer(0);
				slice = null;
			}

			// The bytes from start towards end that the slice holds: the
			// lister's stream reads again for the rest.
			function read_blob(blob, start, end) {
				if (!slice || slice.blob !== blob || start < slice.start ||
				    start >= slice.start + slice.bytes.length) {
					retire_slice();
					var began = performance.now();
					var bytes = new Uint8Array(reader.readAsArrayBuffer(
						blob.slice(start, Math.min(blob.size, start + slice_bytes))));
					reading_ms += performance.now() - began;
					slice = {blob: blob, start: start, bytes: bytes};
				}
				return slice.bytes.subarray(start - slice.start, end - slice.start);
			}

			// What is held of standard output goes to the page; a buffer
			// mostly empty goes as a copy of its part that is used.
			function send_output() {
				if (out_at !== 0) {
					var buffer = out_at * 2 < out.byteLength ? out.slice(0, out_at) : out;
					self.postMessage({stream: 1, buffer: buffer, length: out_at}, [buffer]);
				}
				out = null;
				out_at = 0;
			}

			function put_output(view) {
				while (view.length !== 0) {
					if (out === null)
						out = spare.pop() || new ArrayBuffer(1 << 20);
					var part = Math.min(view.length, out.byteLength - out_at);
					new Uint8Array(out, out_at, part).set(view.subarray(0, part));
					out_at += part;
					view = view.subarray(part);
					if (out_at === out.byteLength)
						send_output();
				}
			}

			// Where the count stands in the file being listed, told to the
			// page when it moves.
			var listing = -1, told = 0;
			function tell(file, count) {
				if (count !== told)
					self.postMessage({listed: job.files.indexOf(file), count: count});
				told = count;
			}

			try {
				var started = performance.now();
				var done = pavend_host.run(job.module, {Q: job.files}, "", {
					read_blob: read_blob,
					count_lines: !job.keep_output,
					on_open: function (file) {
						listing = file;
					},
					on_output: function (stream, view, count) {
						if (stream === 1 && !job.keep_output)
							return tell(listing, count);
						if (stream === 1)
							return put_output(view);
						// An error line comes after the listing before it.
						send_output();
						var bytes = pavend_host.copy_of(view);
						self.postMessage({stream: 2, buffer: bytes.buffer, length: bytes.length},
							[bytes.buffer]);
					},
					// A file listed is not opened again: its bytes may go.
					on_close: function (file, count) {
						if (slice && slice.blob === file.blob)
							retire_slice();
						file.bytes = null;
						if (!job.keep_output)
							tell(file, count);
					}
				});
				send_output();
				var ms = performance.now() - started;
				self.postMessage({done: true, status: done.status, files_opened: done.files_opened,
					question_count: done.question_count, lines: done.lines,
					ms: ms - reading_ms, run_ms: ms,
					reading_ms: reading_ms});
			} catch (e) {
				self.postMessage({done: true, broken: String(e)});
			}
		};
	}
	var worker_url = URL.createObjectURL(new Blob([document.getElementById("host").textContent,
		"\n(" + worker_main.toString() + ")();\n"], {type: "text/javascript"}));

	// The next run's Worker, started ahead, so that a run does not wait for
	// one to start; started once the run before has ended, so that two are
	// never held at once.
	var next_worker = null;
	function start_next_worker() {
		try {
			next_worker = next_worker || new Worker(worker_url);
		} catch (e) {
			// met again, and reported, by the next run
		}
	}
	function take_worker() {
		var worker = next_worker || new Worker(worker_url);
		next_worker = null;
		return worker;
	}
	function end_worker(worker) {
		worker.terminate();
		start_next_worker();
	}
	start_next_worker();

	// Lists the drive's files (as host.js takes them). on: {output(stream,
	// bytes), listed(file, count), done(message), failed(text)}, where
	// message is {status, files_opened, question_count, lines, ms (the
	// lister's own time), run_ms, reading_ms}. With keep_output, standard
	// output comes to on.output; else only its lines are counted, and
	// on.listed says that the run's count is count while it lists file.
	// Returns a function that stops the run, after which nothing more is
	// called.
	function start(files, on, keep_output) {
		var worker = null;
		var stopped = false;
		(async function () {
			var compiled = await module;
			if (stopped)
				return;
			worker = take_worker();
			worker.onmessage = function (event) {
				var message = event.data;
				if (message.listed !== undefined)
					on.listed(files[message.listed], message.count);
				if (message.stream)
					on.output(message.stream, new Uint8Array(message.buffer, 0, message.length));
				if (!message.done)
					return;
				end_worker(worker);
				if (message.broken)
					on.failed(message.broken);
				else
					on.done(message);
			};
			worker.onerror = function (event) {
				end_worker(worker);
				on.failed(event.message || "the listing's Worker did not start");
			};
			worker.postMessage({module: compiled, files: files, keep_output: Boolean(keep_output),
				slice_bytes: window.pavend_slice_bytes});
		})().catch(function (e) {
			if (!stopped)
				on.failed(String(e));
		});
		return function () {
			stopped = true;
			if (worker)
				end_worker(worker);
		};
	}

	// The part of a file that a view stands for, as bytes, read ahead here,
	// where no read can wait; a part that cannot be read becomes a file whose
	// read fails, which the lister then reports as it reports any other.
	async function read_view(view) {
		var file = pavend_pages.view_file(view.file, view.start, view.end);
		if (!file.blob)
			return file;
		try {
			return {path: file.path, size: file.size,
				bytes: new Uint8Array(await file.blob.arrayBuffer())};
		} catch (e) {
			return {path: file.path, size: file.size, read: function () {
				throw e;
			}};
		}
	}

	// Lists one page (pavend_pages.page) again: resolves to what host.js's
	// run gives.
	async function list_page(page) {
		var compiled = await module;
		var files = await Promise.all(page.views.map(read_view));
		return pavend_host.run(compiled, {Q: files}, "", {question_count: page.first});
	}

	return {start: start, list_page: list_page};
})();

// SPDX-License-Identifier: ISC
// One run of the module for the page: the question files read ahead, then
// the module run in a Worker, where the lister's reads of a Blob can be
// served synchronously, a slice at a time; the output comes back as it is
// written.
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
			try {
				var reader = new FileReaderSync();
				var started = performance.now();
				var done = pavend_host.run(job.module, {Q: job.files}, "", {
					read_blob: function (blob, start, end) {
						return new Uint8Array(reader.readAsArrayBuffer(blob.slice(start, end)));
					},
					on_output: function (stream, view) {
						var bytes = pavend_host.copy_of(view);
						self.postMessage({stream: stream, bytes: bytes}, [bytes.buffer]);
					},
					// A file listed is not opened again: its bytes may go.
					on_close: function (file) {
						file.bytes = null;
					}
				});
				self.postMessage({done: true, status: done.status, files_opened: done.files_opened,
					question_count: done.question_count, ms: performance.now() - started});
			} catch (e) {
				self.postMessage({done: true, broken: String(e)});
			}
		};
	}
	var worker_url = URL.createObjectURL(new Blob([document.getElementById("host").textContent,
		"\n(" + worker_main.toString() + ")();\n"], {type: "text/javascript"}));

	// A Blob read by the Worker a slice at a time, synchronously, costs
	// Chromium about ten times what reads of all the files at once cost
	// here: so the question files are read ahead, together, up to this many
	// bytes in all (the listing is about as large). Past it, or for a file
	// that fails to read here, the Worker reads slices as the lister asks,
	// and a fault is met, and reported, where the lister meets it.
	var read_ahead_limit = 1 << 30;

	async function read_ahead(files) {
		var blobs = files.filter(function (file) {
			return file.blob;
		});
		var total = blobs.reduce(function (sum, file) {
			return sum + file.size;
		}, 0);
		if (total > (window.pavend_read_ahead_limit === undefined ? read_ahead_limit :
			     window.pavend_read_ahead_limit))
			return [];
		await Promise.all(blobs.map(async function (file) {
			try {
				file.bytes = new Uint8Array(await file.blob.arrayBuffer());
				file.blob = undefined;
			} catch (e) {
				// left to the Worker's reads
			}
		}));
		return files.filter(function (file) {
			return file.bytes;
		}).map(function (file) {
			return file.bytes.buffer;
		});
	}

	// Lists the drive's files (as host.js takes them; each Blob may become
	// bytes read ahead). on: {output(stream, bytes), done(message), failed(text)},
	// where message is {status, files_opened, question_count, ms}. Returns
	// a function that stops the run, after which nothing more is called.
	function start(files, on) {
		var worker = null;
		var stopped = false;
		(async function () {
			var transfer = await read_ahead(files);
			var compiled = await module;
			if (stopped)
				return;
			worker = new Worker(worker_url);
			worker.onmessage = function (event) {
				var message = event.data;
				if (message.stream)
					on.output(message.stream, message.bytes);
				if (!message.done)
					return;
				worker.terminate();
				if (message.broken)
					on.failed(message.broken);
				else
					on.done(message);
			};
			worker.onerror = function (event) {
				worker.terminate();
				on.failed(event.message || "the listing's Worker did not start");
			};
			worker.postMessage({module: compiled, files: files}, transfer);
		})().catch(function (e) {
			if (!stopped)
				on.failed(String(e));
		});
		return function () {
			stopped = true;
			if (worker)
				worker.terminate();
		};
	}

	return {start: start};
})();

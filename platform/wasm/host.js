// SPDX-License-Identifier: ISC
// The host of the WebAssembly module, the same in the page and under node: it
// serves the module's six system calls over drives made of lists of files,
// and collects standard output and standard error.
//
// A file is {path, size} with its bytes as one of: bytes (a Uint8Array),
// read(position, count), which returns a Uint8Array, or read_into(position,
// view), which fills the view (of the module's memory) and returns how many
// bytes it put there. path is relative to the
// drive's top, with "/" between names ("DATA2/QUEST/QD0.DAT"). {path, folder:
// true} stands for a folder, which may hold nothing.
"use strict";

var pavend_host = (function () {
	var ENOENT = 2, EIO = 5, EBADF = 9, EINVAL = 22, EMFILE = 24;

	function fold(code) {
		return code >= 65 && code <= 90 ? code + 32 : code;
	}

	function same_ignoring_case(a, b) {
		if (a.length !== b.length)
			return false;
		for (var i = 0; i < a.length; i++)
			if (fold(a.charCodeAt(i)) !== fold(b.charCodeAt(i)))
				return false;
		return true;
	}

	var encoder = new TextEncoder();

	// By bytes, as the names are spelt in UTF-8.
	function before_by_bytes(a, b) {
		var x = encoder.encode(a), y = encoder.encode(b);
		for (var i = 0; i < x.length && i < y.length; i++)
			if (x[i] !== y[i])
				return x[i] < y[i];
		return x.length < y.length;
	}

	// A folder is a Map from names to folders or files.
	function make_drive(files) {
		var top = new Map();
		files.forEach(function (file) {
			var names = file.path.split("/").filter(function (name) {
				return name !== "";
			});
			var folder = top;
			var folders = file.folder ? names.length : names.length - 1;
			for (var i = 0; i < folders; i++) {
				var next = folder.get(names[i]);
				if (!(next instanceof Map)) {
					next = new Map();
					folder.set(names[i], next);
				}
				folder = next;
			}
			if (!file.folder && names.length !== 0 && !folder.has(names[names.length - 1]))
				folder.set(names[names.length - 1], file);
		});
		return top;
	}

	// The name's own spelling, else the one that matches it ignoring ASCII
	// case and sorts first by bytes, as the POSIX host chooses.
	function spelling_in(folder, name) {
		if (folder.has(name))
			return name;
		var chosen = null;
		folder.forEach(function (_, candidate) {
			if (same_ignoring_case(candidate, name) &&
			    (chosen === null || before_by_bytes(candidate, chosen)))
				chosen = candidate;
		});
		return chosen;
	}

	// What a DOS path ("Q:\data2\quest\qd0.dat") names on drives
	// ({letter: folder}): a folder, a file, or null.
	function resolve(drives, path) {
		if (path.length < 2 || path[1] !== ":")
			return null;
		var node = drives[path[0].toUpperCase()];
		var names = path.slice(2).split("\\");
		for (var i = 0; node && i < names.length; i++) {
			if (names[i] === "")
				continue;
			if (!(node instanceof Map))
				return null;
			var spelling = spelling_in(node, names[i]);
			node = spelling === null ? null : node.get(spelling);
		}
		return node || null;
	}

	function concat(chunks) {
		var length = chunks.reduce(function (sum, chunk) {
			return sum + chunk.length;
		}, 0);
		var all = new Uint8Array(length), at = 0;
		chunks.forEach(function (chunk) {
			all.set(chunk, at);
			at += chunk.length;
		});
		return all;
	}

	// A copy in an ArrayBuffer of its own, as the module's memory is reused.
	// (slice() of a view of that memory takes V8 about four times as long.)
	function copy_of(view) {
		var bytes = new Uint8Array(view.length);
		bytes.set(view);
		return bytes;
	}

	function Exit(status) {
		this.status = status;
	}

	// Runs the module (a WebAssembly.Module) once. drives: {letter: [file]}
	// or {letter: folder}; text: the argument text, as typed after the
	// program's name. options: on_output(stream, bytes), 1 for standard
	// output and 2 for standard error, to take the output as it comes (else
	// it is kept);
	// on_open(file) when the lister opens a file, and on_close(file) when it
	// is done with it, which may then let its bytes go. Each callback is also
	// given the question count, the records printed so far (all of them in
	// the output already when a write of standard output is handed on).
	// question_count: the count before the first record, so that a run over
	// part of a collection numbers its records as the whole run does.
	// count_lines: count the line feeds of standard output, as lines.
	// Returns {status, stdout, stderr, files_opened, question_count, lines}.
	function run(module, drives, text, options) {
		options = options || {};
		var folders = {};
		Object.keys(drives).forEach(function (letter) {
			var drive = drives[letter];
			folders[letter.toUpperCase()] = drive instanceof Map ? drive : make_drive(drive);
		});
		var kept = {1: [], 2: []};
		var on_output = options.on_output || function (stream, bytes) {
			kept[stream].push(copy_of(bytes));
		};
		var open_files = new Map();
		var next_handle = 3;
		var files_opened = 0;
		var memory = null;
		var question_count_at = 0;
		var exports = null;
		var lines = 0;

		function bytes_at(address, length) {
			return new Uint8Array(memory.buffer, address, length);
		}
		function put_word(address, value) {
			new DataView(memory.buffer).setUint32(address, value, true);
		}
		function count_now() {
			return Number(new DataView(memory.buffer).getBigInt64(question_count_at, true));
		}
		function text_at(address) {
			var bytes = new Uint8Array(memory.buffer, address);
			var end = bytes.indexOf(0);
			return String.fromCharCode.apply(null, bytes.subarray(0, end));
		}
		function read_file(file, position, count) {
			if (file.bytes)
				return file.bytes.subarray(position, position + count);
			return file.read(position, count);
		}

		var calls = {
			open: function (path, handle_at) {
				var file = resolve(folders, text_at(path));
				if (file === null || file instanceof Map)
					return ENOENT;
				if (open_files.size >= 16)
					return EMFILE;
				open_files.set(next_handle, {file: file, position: 0});
				put_word(handle_at, next_handle++);
				files_opened++;
				if (options.on_open)
					options.on_open(file, count_now());
				return 0;
			},
			read: function (handle, buffer, count, done_at) {
				var open = open_files.get(handle);
				if (!open)
					return EBADF;
				var size = open.file.size;
				// Never more than asked, nor beyond the file's end.
				count = Math.max(0, Math.min(count, size - open.position));
				var got;
				try {
					if (open.file.read_into) {
						got = open.file.read_into(open.position, bytes_at(buffer, count));
					} else {
						var bytes = count === 0 ? new Uint8Array(0) :
							read_file(open.file, open.position, count);
						got = bytes.length;
						if (got <= count)
							bytes_at(buffer, got).set(bytes);
					}
				} catch (e) {
					return EIO;
				}
				if (!(got >= 0 && got <= count))
					return EIO;
				open.position += got;
				put_word(done_at, got);
				return 0;
			},
			write: function (handle, bytes, count, done_at) {
				if (handle !== 1 && handle !== 2)
					return EBADF;
				if (options.count_lines && handle === 1)
					lines += exports.count_line_feeds(bytes, count);
				if (count !== 0)
					on_output(handle, bytes_at(bytes, count), count_now());
				put_word(done_at, count);
				return 0;
			},
			seek: function (handle, offset, whence) {
				var open = open_files.get(handle);
				if (!open)
					return EBADF;
				var base = whence === 0 ? 0 : whence === 1 ? open.position : open.file.size;
				if (whence < 0 || whence > 2 || base + offset < 0)
					return EINVAL;
				open.position = base + offset;
				return 0;
			},
			close: function (handle) {
				var open = open_files.get(handle);
				if (!open)
					return EBADF;
				open_files.delete(handle);
				if (options.on_close)
					options.on_close(open.file, count_now());
				return 0;
			},
			exit: function (status) {
				throw new Exit(status);
			}
		};

		var instance = new WebAssembly.Instance(module, {pavend: calls});
		exports = instance.exports;
		memory = exports.memory;
		question_count_at = exports.question_count.value;
		new DataView(memory.buffer).setBigInt64(question_count_at,
			BigInt(options.question_count || 0), true);
		var argument_bytes = new Uint8Array(text.length);
		for (var i = 0; i < text.length; i++)
			argument_bytes[i] = text.charCodeAt(i) & 0xFF;
		var length = Math.min(argument_bytes.length, 1024);
		bytes_at(exports.argument_text(), length).set(argument_bytes.subarray(0, length));
		var status;
		try {
			exports.start(length);
			status = 0;
		} catch (e) {
			if (!(e instanceof Exit))
				throw e;
			status = e.status;
		}
		var count = count_now();
		return {
			status: status,
			stdout: concat(kept[1]),
			stderr: concat(kept[2]),
			files_opened: files_opened,
			question_count: count,
			lines: lines
		};
	}

	return {make_drive: make_drive, resolve: resolve, spelling_in: spelling_in, run: run,
		copy_of: copy_of};
})();

if (typeof module !== "undefined")
	module.exports = pavend_host;

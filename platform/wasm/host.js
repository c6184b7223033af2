// SPDX-License-Identifier: ISC
// The host of the WebAssembly module, the same in the page and under node: it
// serves the module's calls and collects standard output and standard error.
// It only moves bytes: the module walks the drive and reads its images
// itself (the drive layer), and says what it needs.
//
// A locating run (options.locate) is given drives, {LETTER: drive}, and
// tells on_located where each question file it finds is: of an image, the
// runs of the image its bytes lie in, in its order ([at, length, ...]). A drive is
// {kind: "folder", shown, list(path)}, where list gives the entries of the
// folder at path (names joined by "/", "" for the top) as [{kind (0 file,
// 1 folder, 3 anything else), name, id}], or null while it does not hold
// them yet; or {kind: "image", shown, size, read(offset, view, span_end)},
// which fills view with the image's bytes at offset and returns how many,
// or null while it does not hold them yet (it then reads them, through
// span_end where that lies further on), and inflate(start, compressed,
// position, view), the same for the output of the deflate stream of
// compressed bytes at start (throws where it does not inflate). Names and
// paths are strings of bytes, one character each.
//
// A listing run is given files, each {path, size} with path the DOS path
// as main forms it ("Q:\data2\quest\qd0.dat"), looked up exactly, and its
// bytes as one of: bytes (a Uint8Array), read(position, count), which
// returns a Uint8Array, or read_into(position, view), which fills the view
// (of the module's memory) and returns how many bytes it put there; and
// withdrawn(), where given, whether it is no longer there (its image found
// damaged as an earlier file was read).
"use strict";

var pavend_host = (function () {
	var ENOENT = 2, EIO = 5, EBADF = 9, EINVAL = 22, EMFILE = 24;
	var source_pending = -1;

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

	function byte_string(bytes) {
		var text = "";
		for (var at = 0; at < bytes.length; at += 8192)
			text += String.fromCharCode.apply(null, bytes.subarray(at, at + 8192));
		return text;
	}

	function Exit(status) {
		this.status = status;
	}

	// A new instance of the module (a WebAssembly.Module) over options.files
	// and options.drives; its output goes to options.on_output(stream,
	// bytes, count), else is kept.
	function instance(module, options) {
		var files = new Map();
		(options.files || []).forEach(function (file) {
			files.set(file.path, file);
		});
		var drives = options.drives || {};
		var drive = null;
		var open_files = new Map();
		var next_handle = 3;
		var made = {exports: null, kept: {1: [], 2: []}, lines: 0, files_opened: 0};
		// The runs of the image told for the next file located, and those of
		// the file a check is fed: [at, length, at, length, ...].
		var runs_told = [], file_runs = options.runs || [];
		var on_output = options.on_output || function (stream, bytes) {
			made.kept[stream].push(copy_of(bytes));
		};

		function memory() {
			return made.exports.memory.buffer;
		}
		function bytes_at(address, length) {
			return new Uint8Array(memory(), address, length);
		}
		function data() {
			return new DataView(memory());
		}
		function text_at(address) {
			var bytes = new Uint8Array(memory(), address);
			return byte_string(bytes.subarray(0, bytes.indexOf(0)));
		}
		function count_now() {
			return Number(data().getBigInt64(made.exports.question_count.value, true));
		}
		function read_file(file, position, count) {
			if (file.bytes)
				return file.bytes.subarray(position, position + count);
			return file.read(position, count);
		}
		// A drive's answer of bytes: how many, or -1 with the error.
		function answer(got, error_at, error) {
			if (got === null || got === undefined || got < 0) {
				data().setInt32(error_at, got === null ? source_pending : error, true);
				return -1;
			}
			return got;
		}

		var calls = {
			open: function (path, handle_at) {
				var file = files.get(text_at(path));
				if (!file || (file.withdrawn && file.withdrawn()))
					return ENOENT;
				if (open_files.size >= 16)
					return EMFILE;
				open_files.set(next_handle, {file: file, position: 0});
				data().setUint32(handle_at, next_handle++, true);
				made.files_opened++;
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
				data().setUint32(done_at, got, true);
				return 0;
			},
			write: function (handle, bytes, count, done_at) {
				if (handle !== 1 && handle !== 2)
					return EBADF;
				if (options.count_lines && handle === 1)
					made.lines += made.exports.count_line_feeds(bytes, count);
				if (count !== 0)
					on_output(handle, bytes_at(bytes, count), count_now());
				data().setUint32(done_at, count, true);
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
			},
			drive: function (letter, shown, room, size_at) {
				drive = drives[String.fromCharCode(letter).toUpperCase()] || null;
				if (!drive)
					return 0;
				var name = drive.shown.slice(0, room - 1);
				var out = bytes_at(shown, name.length + 1);
				for (var i = 0; i < name.length; i++)
					out[i] = name.charCodeAt(i);
				out[name.length] = 0;
				data().setFloat64(size_at, drive.size || 0, true);
				return drive.kind === "folder" ? 1 : 2;
			},
			list: function (path, length, first, buffer, room) {
				var entries = drive.list(byte_string(bytes_at(path, length)));
				if (entries === null)
					return -1;
				if (!entries)
					return -2;
				var out = bytes_at(buffer, room), at = 0, count = 0;
				for (var i = first; i < entries.length; i++, count++) {
					var name = entries[i].name, id = entries[i].id;
					if (at + 7 + name.length > room)
						break;
					out.set([entries[i].kind, name.length & 255, name.length >> 8,
						id & 255, id >> 8 & 255, id >> 16 & 255, id >>> 24], at);
					for (var j = 0; j < name.length; j++)
						out[at + 7 + j] = name.charCodeAt(j);
					at += 7 + name.length;
				}
				return count;
			},
			read_image: function (offset, buffer, length, span_end, error_at) {
				try {
					return answer(drive.read(offset, bytes_at(buffer, length), span_end), error_at, EIO);
				} catch (e) {
					return answer(-1, error_at, EIO);
				}
			},
			inflate: function (start, compressed, position, buffer, length, error_at) {
				try {
					return answer(drive.inflate(start, compressed, position, bytes_at(buffer, length)),
						error_at, EINVAL);
				} catch (e) {
					return answer(-1, error_at, EINVAL);
				}
			},
			located_run: function (at, length) {
				runs_told.push(at, length);
			},
			located: function (path, how, id, offset, stored, size, record, record_size, drive_path) {
				options.on_located({path: text_at(path), how: how, id: id, offset: offset, stored: stored,
					size: size, runs: runs_told, record: copy_of(bytes_at(record, record_size)),
					drive_path: drive_path ? text_at(drive_path) : null});
				runs_told = [];
			},
			file_run: function (index, at_at, length_at) {
				if (2 * index >= file_runs.length)
					return 1;
				data().setFloat64(at_at, file_runs[2 * index], true);
				data().setFloat64(length_at, file_runs[2 * index + 1], true);
				return 0;
			}
		};
		made.exports = new WebAssembly.Instance(module, {pavend: calls}).exports;
		made.bytes_at = bytes_at;
		made.count_now = count_now;
		return made;
	}

	// Runs the module once. files: the files of a listing run; text: the
	// argument text, as typed after the program's name. options: drives,
	// locate and on_located for a locating run; on_output(stream, bytes), 1
	// for standard output and 2 for standard error, to take the output as it
	// comes (else it is kept); on_open(file) when the lister opens a file,
	// and on_close(file) when it is done with it, which may then let its
	// bytes go. Each callback is also given the question count, the records
	// printed so far (all of them in the output already when a write of
	// standard output is handed on). question_count: the count before the
	// first record, so that a run over part of a collection numbers its
	// records as the whole run does. count_lines: count the line feeds of
	// standard output, as lines.
	// Returns {status, stdout, stderr, files_opened, question_count, lines}.
	function run(module, files, text, options) {
		options = options || {};
		var made = instance(module, {files: files, drives: options.drives, on_output: options.on_output,
			on_open: options.on_open, on_close: options.on_close, on_located: options.on_located,
			count_lines: options.count_lines});
		var exports = made.exports;
		new DataView(exports.memory.buffer).setBigInt64(exports.question_count.value,
			BigInt(options.question_count || 0), true);
		if (options.locate)
			exports.locate();
		var argument_bytes = new Uint8Array(text.length);
		for (var i = 0; i < text.length; i++)
			argument_bytes[i] = text.charCodeAt(i) & 0xFF;
		var length = Math.min(argument_bytes.length, 1024);
		made.bytes_at(exports.argument_text(), length).set(argument_bytes.subarray(0, length));
		var status;
		try {
			exports.start(length);
			status = 0;
		} catch (e) {
			if (!(e instanceof Exit))
				throw e;
			status = e.status;
		}
		return {
			status: status,
			stdout: concat(made.kept[1]),
			stderr: concat(made.kept[2]),
			files_opened: made.files_opened,
			question_count: made.count_now(),
			lines: made.lines
		};
	}

	// The check of a file of an image that a locating run found (located,
	// as on_located gave it), by an instance of its own that the listing's
	// runs feed every byte of the file in order: {mode (0: nothing to check,
	// 1: as it is read, 2: read to its end, or to one byte past its declared
	// size), feed(bytes), end(how)}, how being 1 when no more bytes come, 2
	// when inflating failed. end returns 1 when a line was written (to
	// on_output(2, bytes), as the runs write theirs), 2 when that line says
	// why the file's bytes stop short (the lister adds none), 3 when it tells
	// damage too (nothing more of the drive is read), else 0.
	function checker(module, drives, located, on_output) {
		var made = instance(module, {drives: drives, on_output: on_output, runs: located.runs});
		var exports = made.exports;
		var room = exports.check_room();
		made.bytes_at(exports.check_buffer(), located.record.length).set(located.record);
		var fault = false;
		return {
			mode: exports.check_open(located.path.charCodeAt(0)),
			feed: function (bytes) {
				for (var at = 0; at < bytes.length; at += room) {
					var piece = bytes.subarray(at, Math.min(bytes.length, at + room));
					made.bytes_at(exports.check_buffer(), piece.length).set(piece);
					fault = exports.check_feed(piece.length, 0) !== 0 || fault;
				}
			},
			end: function (how) {
				var said = exports.check_feed(0, how);
				return said !== 0 ? said : fault ? 1 : 0;
			}
		};
	}

	return {run: run, checker: checker, copy_of: copy_of, byte_string: byte_string};
})();

if (typeof module !== "undefined")
	module.exports = pavend_host;

// SPDX-License-Identifier: ISC
// A question file's bytes for the listing's runs, read once and in order
// through one stream: its Blob's (a file of the folder, or a slice of the
// image), or the browser's inflating of a deflated zip entry's slice, a
// chunk at a time, never the whole entry. The parts of every file are read
// into one buffer, each in turn (holder.buffer): reads that each make an
// ArrayBuffer leave it all as garbage until the next collection, as much
// as the files read.
//
// A file of an image is fed to its check (host.js checker) as it is read.
// Once the lister is done with a zip entry, the entry is read on, to its end
// or to one byte past its declared size, whichever comes first: its CRC-32
// then covers every byte, and an entry that inflates without end costs what
// it declares.
"use strict";

var pavend_bytes = (function () {
	// Deflated bytes go into the inflater a piece at a time: a piece
	// inflates at once to at most about a thousand times its size.
	var inflate_piece = 16 * 1024;

	function pieces(size) {
		return new TransformStream({transform: function (chunk, out) {
			for (var at = 0; at < chunk.length; at += size)
				out.enqueue(chunk.subarray(at, at + size));
		}});
	}

	// A stream as fill(view): up to view.length of its next bytes, in the
	// view they were put in (over the buffer they moved to), empty at its
	// end. Chunks are copied into the view.
	function chunks(stream) {
		var reader = stream.getReader(), chunk = null, at = 0;
		return {
			fill: async function (view) {
				while (!chunk || at === chunk.length) {
					var got = await reader.read();
					if (got.done)
						return view.subarray(0, 0);
					chunk = got.value;
					at = 0;
				}
				var length = Math.min(view.length, chunk.length - at);
				view.set(chunk.subarray(at, at + length));
				at += length;
				return view.subarray(0, length);
			},
			cancel: function () {
				reader.cancel().catch(function () {});
			}
		};
	}

	// Now and then, in a tab that has read many collections, a read of a
	// new Blob stream never settles (seen in Chromium). A read that takes
	// longer than stuck_ms gives up the stream, which is cancelled, and the
	// Blob is read on by slices; the page is told (api.stuck(name)).
	var stuck_ms = 3000, slice_bytes = 1 << 20;

	// What promise resolves to, or undefined if it has not by stuck_ms.
	async function unless_stuck(promise) {
		var timer;
		var stuck = new Promise(function (done) {
			timer = setTimeout(done, window.pavend_stuck_ms || stuck_ms);
		});
		try {
			return await Promise.race([promise, stuck]);
		} finally {
			clearTimeout(timer);
		}
	}

	function give_up(reader, name) {
		reader.cancel().catch(function () {});
		if (api.stuck)
			api.stuck(name);
	}

	// blob.stream(), but read on by slices once a read of it is stuck.
	function blob_stream(blob, name) {
		var reader = blob.stream().getReader(), at = 0, by_slices = false;
		return new ReadableStream({
			pull: async function (out) {
				if (!by_slices) {
					var got = await unless_stuck(reader.read());
					if (got === undefined) {
						by_slices = true;
						give_up(reader, name);
					} else if (got.done) {
						return out.close();
					} else {
						at += got.value.length;
						return out.enqueue(got.value);
					}
				}
				var bytes = new Uint8Array(await blob.slice(at, at + slice_bytes).arrayBuffer());
				at += bytes.length;
				if (bytes.length === 0)
					return out.close();
				out.enqueue(bytes);
			},
			cancel: function () {
				reader.cancel().catch(function () {});
			}
		}, {highWaterMark: 0});
	}

	// A Blob's bytes, read straight into the view where the browser can.
	function blob_bytes(blob, name) {
		var reader, at = 0, by_slices = false;
		try {
			reader = blob.stream().getReader({mode: "byob"});
		} catch (e) {
			return chunks(blob_stream(blob, name));
		}
		// The next length bytes into view, or where the stuck read took its
		// buffer away, into a new buffer of room bytes behind the before
		// bytes that it held.
		async function slice_into(view, length, before, room) {
			if (view.buffer.byteLength !== 0) {
				var got = new Uint8Array(await blob.slice(at, at + length).arrayBuffer());
				view.set(got);
				return view.subarray(0, got.length);
			}
			var bytes = new Uint8Array(await blob.slice(at - before, at + length).arrayBuffer());
			var buffer = new ArrayBuffer(room);
			new Uint8Array(buffer).set(bytes);
			return new Uint8Array(buffer, before, bytes.length - before);
		}
		return {
			fill: async function (view) {
				var length = view.length, before = view.byteOffset, room = view.buffer.byteLength, got;
				if (!by_slices) {
					got = await unless_stuck(reader.read(view));
					if (got === undefined) {
						by_slices = true;
						give_up(reader, name);
					}
				}
				got = by_slices ? await slice_into(view, length, before, room) : got.value;
				at += got.length;
				return got;
			},
			cancel: function () {
				reader.cancel().catch(function () {});
			}
		};
	}

	function open(file) {
		if (file.deflated)
			return chunks(blob_stream(file.deflated, file.path).pipeThrough(pieces(inflate_piece))
				.pipeThrough(new DecompressionStream("deflate-raw")));
		return blob_bytes(file.blob, file.path);
	}

	// The parts of file (as run.js lists it), asked for in order: from 0 to
	// end, then each from 112 bytes before the end of the one before it.
	// checks: {module, drives, output(bytes), failed()} to check a file of an
	// image, or null; holder.broken is set when the check finds damage that
	// ends the reading of the image. A stream that ends before the file's size fails the
	// read (error.held: the bytes it gave), unless the file is deflated, or
	// the check told why in the reader's words: the file then just ends
	// there, as from the reader.
	function part_reader(file, holder, checks) {
		// (A buffer that has moved away has no bytes left.)
		var buffer = holder.buffer && holder.buffer.byteLength ? holder.buffer : null;
		holder.buffer = null;
		var stream = null, check = null, checking = false, fed = 0, ended = false;
		// The check said why the file's bytes stop short, where the lister,
		// reading from the image itself, would say nothing more.
		var cut_told = false;
		// The bytes of the file that buffer holds, from its start.
		var held_start = 0, held_end = 0;

		function end_check(how) {
			var said = checking ? check.end(how) : 0;
			if (said)
				checks.failed();
			cut_told = cut_told || said >= 2;
			holder.broken = holder.broken || said === 3;
			checking = false;
		}
		// The stream's next bytes into view, fed to the check.
		async function pull(view) {
			var got;
			try {
				got = await stream.fill(view);
			} catch (e) {
				ended = true;
				if (!file.deflated)
					throw e;
				end_check(2);
				return view.subarray(0, 0);
			}
			if (got.length === 0)
				ended = true;
			if (checking)
				check.feed(got);
			fed += got.length;
			return got;
		}
		async function read(start, end) {
			if (!stream) {
				stream = open(file);
				check = checks && file.located ? pavend_host.checker(checks.module, checks.drives,
					file.located, checks.output) : null;
				checking = check !== null && check.mode !== 0;
			}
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
				var got = await pull(new Uint8Array(buffer, held_end - start, end - held_end));
				buffer = got.buffer;
				if (got.length === 0) {
					end_check(1);
					if (file.deflated || cut_told)
						break;
					var error = new Error("the file ends at byte " + held_end + ", before byte " + end);
					error.held = new Uint8Array(buffer, 0, held_end - start);
					throw error;
				}
				held_end += got.length;
			}
			return new Uint8Array(buffer, 0, held_end - start);
		}
		return {
			read: read,
			// Reads a zip entry on for its check; the stream is then closed.
			done: async function () {
				if (checking && check.mode === 2) {
					while (!ended && fed <= file.size) {
						var room = Math.min(buffer ? buffer.byteLength : 65536, file.size + 1 - fed);
						buffer = (await pull(new Uint8Array(buffer || new ArrayBuffer(65536), 0, room))).buffer;
					}
				}
				if (checking && (check.mode === 2 || ended))
					end_check(1);
				holder.buffer = buffer;
				if (stream)
					stream.cancel();
			}
		};
	}

	// The bytes of file from start to end, for a page listed again: a slice
	// of its Blob, or its inflated stream read from its start.
	async function range(file, start, end) {
		if (!file.deflated)
			return new Uint8Array(await file.blob.slice(start, end).arrayBuffer());
		var parts = part_reader(file, {}, null), step = 1 << 20, at = 0;
		try {
			for (; at + step < start; at += step)
				await parts.read(at, at + step);
			return (await parts.read(at, end)).slice(start - at);
		} finally {
			parts.done();
		}
	}

	var api = {part_reader: part_reader, range: range, stream: blob_stream, stuck: null};
	return api;
})();

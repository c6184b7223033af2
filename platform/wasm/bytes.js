// SPDX-License-Identifier: ISC
// A question file's bytes for the listing's runs, read once and in order
// through one stream: its Blob's (a file of the folder, or a slice of the
// image), spans of the image for a file in many runs of it, or the
// browser's inflating of a deflated zip entry's slice, a chunk at a time,
// never the whole entry. The parts of every file are read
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

	// (stuck: called too, if given.)
	function give_up(reader, name, stuck) {
		reader.cancel().catch(function () {});
		if (stuck)
			stuck();
		if (api.stuck)
			api.stuck(name);
	}

	// blob.stream(), but read on by slices once a read of it is stuck.
	function blob_stream(blob, name, stuck) {
		var reader = blob.stream().getReader(), at = 0, by_slices = false;
		return new ReadableStream({
			pull: async function (out) {
				if (!by_slices) {
					var got = await unless_stuck(reader.read());
					if (got === undefined) {
						by_slices = true;
						give_up(reader, name, stuck);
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
	function blob_bytes(blob, name, stuck) {
		var reader, at = 0, by_slices = false;
		try {
			reader = blob.stream().getReader({mode: "byob"});
		} catch (e) {
			return chunks(blob_stream(blob, name, stuck));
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
						give_up(reader, name, stuck);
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

	// A file in many runs of the image (a fragmented FAT volume, a D88's
	// sectors in any order) is read by spans of the image: the runs that
	// come next in the file and lie within span_bytes of the image, in
	// whatever order, come from one read of the span, each copied out of
	// it; a run far from the others has a span of its own. Chromium reads
	// a Blob of thousands of small slices slowly and holds much for it.
	// Each span is read through its stream into the one buffer; once a
	// stream of the file is stuck, the rest are read as slices.
	var span_bytes = 4 << 20;

	// The bytes of the runs ([at, length, ...] in the file's order) of
	// image from the file's byte from, as fill(view). A run is cut at the
	// image's end, as a slice of it would be.
	function span_reader(image, runs, from, name) {
		var r = 0, within = 0, buffer = null, span_at = 0, span_end = 0, by_slices = false;
		var most = window.pavend_span_bytes || span_bytes;
		function length_of(r) {
			return Math.max(0, Math.min(runs[r + 1], image.size - runs[r]));
		}
		for (; r < runs.length && from >= length_of(r); r += 2)
			from -= length_of(r);
		within = from;
		async function read_span(at, left) {
			var lo = at, hi = at + Math.min(left, most);
			for (var next = r + 2; next < runs.length && hi - lo < most; next += 2) {
				var start = runs[next], end = start + length_of(next);
				if (end === start)
					continue;
				if (Math.max(hi, end) - Math.min(lo, start) > most)
					break;
				lo = Math.min(lo, start);
				hi = Math.max(hi, end);
			}
			if (!buffer || buffer.byteLength < hi - lo)
				buffer = new ArrayBuffer(hi - lo);
			span_at = span_end = lo;
			var bytes = by_slices ? null : blob_bytes(image.slice(lo, hi), name, function () {
				by_slices = true;
			});
			try {
				while (span_end < hi) {
					var view = new Uint8Array(buffer, span_end - lo, hi - span_end), got;
					if (bytes) {
						got = await bytes.fill(view);
						buffer = got.buffer;
					} else {
						got = new Uint8Array(await image.slice(span_end, hi).arrayBuffer());
						view.set(got);
					}
					if (got.length === 0)
						break;
					span_end += got.length;
				}
			} finally {
				if (bytes)
					bytes.cancel();
			}
		}
		return {
			fill: async function (view) {
				var filled = 0;
				while (filled < view.length && r < runs.length) {
					var at = runs[r] + within, left = length_of(r) - within;
					if (left <= 0) {
						r += 2;
						within = 0;
						continue;
					}
					if (at < span_at || at >= span_end) {
						await read_span(at, left);
						// (The image is shorter than it was.)
						if (at >= span_end)
							break;
					}
					var length = Math.min(left, span_end - at, view.length - filled);
					view.set(new Uint8Array(buffer, at - span_at, length), filled);
					filled += length;
					within += length;
					if (within >= length_of(r)) {
						r += 2;
						within = 0;
					}
				}
				return view.subarray(0, filled);
			},
			cancel: function () {
				buffer = null;
				span_end = span_at;
			}
		};
	}

	function open(file) {
		if (file.image)
			return span_reader(file.image, file.located.runs, 0, file.path);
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
		if (file.image) {
			var spans = span_reader(file.image, file.located.runs, start, file.path);
			var bytes = new Uint8Array(end - start), got, at = 0;
			for (; at < bytes.length; at += got.length)
				if ((got = await spans.fill(bytes.subarray(at))).length === 0)
					break;
			return bytes.subarray(0, at);
		}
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

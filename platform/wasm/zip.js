// SPDX-License-Identifier: ISC
// Zip archives read a slice at a time: the end record and the central
// directory, then each question file's local header when it is listed. A
// stored file is a slice of the archive; a deflated one is inflated by the
// browser's DecompressionStream, and only the question files are.
"use strict";

var pavend_zip = (function () {
	async function read(blob, start, end) {
		if (start < 0 || end > blob.size)
			throw new Error("the archive ends at byte " + blob.size + ", before byte " + end);
		return new Uint8Array(await blob.slice(start, end).arrayBuffer());
	}

	function half(bytes, at) {
		return bytes[at] | bytes[at + 1] << 8;
	}

	function word(bytes, at) {
		return (half(bytes, at) | bytes[at + 2] << 16 | bytes[at + 3] << 24) >>> 0;
	}

	// Whether the archive begins as a zip does (a local header, or the end
	// record of an empty one).
	async function is_zip(archive) {
		if (archive.size < 22)
			return false;
		var start = await read(archive, 0, 4);
		return start[0] === 0x50 && start[1] === 0x4B && (start[2] === 3 || start[2] === 5);
	}

	function file_getter(archive, entry) {
		return async function () {
			var local = await read(archive, entry.offset, entry.offset + 30);
			if (word(local, 0) !== 0x04034B50)
				throw new Error("the local header of " + entry.name + " is broken");
			var start = entry.offset + 30 + half(local, 26) + half(local, 28);
			var data = archive.slice(start, start + entry.compressed);
			if (start + entry.compressed > archive.size)
				throw new Error("the archive ends inside " + entry.name);
			if (entry.flags & 1)
				throw new Error(entry.name + " is encrypted");
			if (entry.method === 0)
				return {blob: data};
			if (entry.method !== 8)
				throw new Error(entry.name + " is compressed by method " + entry.method +
						", which is not read here");
			var inflated = data.stream().pipeThrough(new DecompressionStream("deflate-raw"));
			var bytes = new Uint8Array(await new Response(inflated).arrayBuffer());
			if (bytes.length !== entry.size)
				throw new Error(entry.name + " inflates to " + bytes.length + " bytes, not " + entry.size);
			return {bytes: bytes};
		};
	}

	// A folder of the tree made of the central directory's names.
	function folder(tree) {
		return {
			entries: async function () {
				return tree;
			}
		};
	}

	// The archive's top folder, as {entries()}.
	async function open(archive) {
		var tail_start = Math.max(0, archive.size - 22 - 65535);
		var tail = await read(archive, tail_start, archive.size);
		var end = -1;
		for (var at = tail.length - 22; at >= 0; at--)
			if (word(tail, at) === 0x06054B50) {
				end = at;
				break;
			}
		if (end < 0)
			throw new Error("no end of central directory record");
		var count = half(tail, end + 10);
		var size = word(tail, end + 12), offset = word(tail, end + 16);
		if (count === 0xFFFF || offset === 0xFFFFFFFF)
			throw new Error("a zip64 archive, which is not read here");
		var directory = await read(archive, offset, offset + size);
		var top = new Map();
		var utf8 = new TextDecoder("utf-8");
		for (var i = 0, at = 0; i < count; i++) {
			if (at + 46 > directory.length || word(directory, at) !== 0x02014B50)
				throw new Error("the central directory is broken at entry " + i);
			var name_length = half(directory, at + 28);
			var raw = directory.subarray(at + 46, at + 46 + name_length);
			var flags = half(directory, at + 8);
			var name = flags & 0x800 ? utf8.decode(raw) : String.fromCharCode.apply(null, raw);
			var entry = {name: name, flags: flags, method: half(directory, at + 10),
				compressed: word(directory, at + 20), size: word(directory, at + 24),
				offset: word(directory, at + 42)};
			at += 46 + name_length + half(directory, at + 30) + half(directory, at + 32);
			var names = name.split("/").filter(function (part) {
				return part !== "";
			});
			var place = top;
			for (var j = 0; j < names.length; j++) {
				var last = j === names.length - 1 && !name.endsWith("/");
				var known = place.get(names[j]);
				if (last) {
					if (!known)
						place.set(names[j], {kind: "file", size: entry.size,
							get: file_getter(archive, entry)});
				} else {
					if (!known || known.kind !== "folder") {
						known = {kind: "folder", tree: new Map()};
						known.folder = folder(known.tree);
						place.set(names[j], known);
					}
					place = known.tree;
				}
			}
		}
		return folder(top);
	}

	return {is_zip: is_zip, open: open};
})();

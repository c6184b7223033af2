// SPDX-License-Identifier: ISC
// ISO 9660 images read a slice at a time: the volume descriptors, then only
// the directories that a caller opens; a file is a slice of the image, read
// when the lister reads it. Names come from Joliet where the image has it,
// else from Rock Ridge, else the plain names without their ";1" and a
// trailing dot.
"use strict";

var pavend_iso = (function () {
	async function read(blob, start, end) {
		if (end > blob.size)
			throw new Error("the image ends at byte " + blob.size + ", before byte " + end);
		return new Uint8Array(await blob.slice(start, end).arrayBuffer());
	}

	function word(bytes, at) {
		return (bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24) >>> 0;
	}

	function text(bytes) {
		return String.fromCharCode.apply(null, bytes);
	}

	function joliet_name(bytes) {
		var name = "";
		for (var i = 0; i + 1 < bytes.length; i += 2)
			name += String.fromCharCode(bytes[i] << 8 | bytes[i + 1]);
		return name;
	}

	// The Rock Ridge name in a record's system use area, or null.
	function rock_ridge_name(area) {
		var name = null;
		for (var at = 0; at + 4 <= area.length;) {
			var length = area[at + 2];
			if (length < 4)
				break;
			if (area[at] === 0x4E && area[at + 1] === 0x4D && area[at + 4] !== undefined) {
				// NM: flags, then a piece of the name; flag 1 means more follows.
				var piece = new TextDecoder().decode(area.subarray(at + 5, at + length));
				name = (name || "") + piece;
			}
			at += length;
		}
		return name;
	}

	function plain_name(name) {
		name = name.replace(/;\d*$/, "");
		return name.endsWith(".") ? name.slice(0, -1) : name;
	}

	// The folder at the extent of length bytes, as {entries()}.
	function folder(image, volume, extent, length) {
		return {
			entries: async function () {
				var bytes = await read(image, extent * volume.block, extent * volume.block + length);
				var entries = new Map();
				for (var at = 0; at < bytes.length;) {
					var size = bytes[at];
					if (size === 0) {
						// Records do not cross a block: the rest of this one is empty.
						at = (Math.floor(at / volume.block) + 1) * volume.block;
						continue;
					}
					if (size < 34 || at + size > bytes.length)
						throw new Error("a directory record at byte " + (extent * volume.block + at) +
								" is broken");
					var name_length = bytes[at + 32];
					var raw = bytes.subarray(at + 33, at + 33 + name_length);
					var child = word(bytes, at + 2), child_size = word(bytes, at + 10);
					var is_folder = (bytes[at + 25] & 2) !== 0;
					at += size;
					if (name_length === 1 && raw[0] <= 1)
						continue;	// the folder itself and its parent
					var name;
					if (volume.joliet) {
						name = plain_name(joliet_name(raw));
					} else {
						var area_at = at - size + 33 + name_length + (name_length % 2 === 0 ? 1 : 0);
						var rock = volume.rock_ridge ?
							rock_ridge_name(bytes.subarray(area_at + volume.skip, at)) : null;
						name = rock !== null ? rock : plain_name(text(raw));
					}
					entries.set(name, is_folder ?
						{kind: "folder", folder: folder(image, volume, child, child_size)} :
						{kind: "file", size: child_size, get: slice_getter(image, child * volume.block,
												     child_size)});
				}
				return entries;
			}
		};
	}

	function slice_getter(image, start, size) {
		return async function () {
			if (start + size > image.size)
				throw new Error("the image ends at byte " + image.size + ", inside a file");
			return {blob: image.slice(start, start + size)};
		};
	}

	// Whether the image is ISO 9660: "CD001" in its first volume descriptor.
	async function is_iso(image) {
		if (image.size < 17 * 2048)
			return false;
		return text(await read(image, 16 * 2048 + 1, 16 * 2048 + 6)) === "CD001";
	}

	// The image's top folder, as {entries()}.
	async function open(image) {
		var primary = null, joliet = null;
		for (var sector = 16; sector < 64; sector++) {
			var descriptor = await read(image, sector * 2048, sector * 2048 + 2048);
			if (text(descriptor.subarray(1, 6)) !== "CD001")
				throw new Error("volume descriptor " + sector + " is broken");
			var type = descriptor[0];
			if (type === 255)
				break;
			var escapes = text(descriptor.subarray(88, 91));
			if (type === 1 && primary === null)
				primary = descriptor;
			else if (type === 2 && /^%\/[@CE]$/.test(escapes))
				joliet = descriptor;
		}
		if (primary === null)
			throw new Error("the image has no primary volume descriptor");
		var chosen = joliet || primary;
		var volume = {block: chosen[128] | chosen[129] << 8, joliet: joliet !== null,
			rock_ridge: false, skip: 0};
		var root = chosen.subarray(156, 156 + 34);
		var extent = word(root, 2), length = word(root, 10);
		if (!volume.joliet) {
			// Rock Ridge announces itself by an SP entry in the root's own record.
			var first = await read(image, extent * volume.block, extent * volume.block + 255);
			var area = first.subarray(34, first[0]);
			if (area[0] === 0x53 && area[1] === 0x50 && area[4] === 0xBE && area[5] === 0xEF) {
				volume.rock_ridge = true;
				volume.skip = area[6];
			}
		}
		return folder(image, volume, extent, length);
	}

	return {is_iso: is_iso, open: open};
})();

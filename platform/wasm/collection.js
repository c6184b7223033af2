// SPDX-License-Identifier: ISC
// Makes the page's drive (as host.js takes drives) from what the user gave
// it: a folder picked or dropped, loose question files (which stand in
// DATA2/QUEST), or a disc image or zip archive. The module walks the drive
// and reads the image itself; a drive here only answers with what it holds
// and, where it does not hold what was asked for yet (a dropped folder's
// entries, a slice of the image), notes it for fetch(), after which the
// module runs again (run.js). Names are given as they are spelt, in UTF-8.
"use strict";

var pavend_collection = (function () {
	var encoder = new TextEncoder();
	// Slices of an image are read at least this long: the directories on
	// the way lie close together, and each read costs a run of the module.
	var read_ahead = 1 << 20;
	var longest_span = 64 << 20;
	var kept_at_most = 128 << 20;
	// A link's target is a path: its entry inflates to little.
	var largest_inflated = 1 << 16;

	function bytes_of(name) {
		return String.fromCharCode.apply(null, encoder.encode(name));
	}

	// A folder drive whose folders read_folder(node) lists, as [{folder,
	// name, node}] or a promise of them, node being what to list a folder
	// by, or what file(id) gives a file by: a File, a file handle or entry.
	function folder_drive(shown, top, read_folder) {
		var listed = new Map(), asked = new Map(), nodes = [];
		function take(path, children) {
			listed.set(path, children.map(function (child) {
				nodes.push(child.node);
				return {kind: child.folder ? 1 : 0, name: bytes_of(child.name), id: nodes.length - 1};
			}));
		}
		// A folder asked for is one a listing gave: its parent is held.
		function node_of(path) {
			if (path === "")
				return top;
			var at = path.lastIndexOf("/"), parent = path.slice(0, Math.max(at, 0));
			var name = path.slice(at + 1);
			var entry = (listed.get(parent) || []).find(function (e) {
				return e.name === name && e.kind === 1;
			});
			return entry ? nodes[entry.id] : null;
		}
		return {
			kind: "folder",
			shown: bytes_of(shown),
			list: function (path) {
				if (!listed.has(path) && !asked.has(path)) {
					var node = node_of(path);
					var children = node === null ? [] : read_folder(node);
					if (Array.isArray(children))
						take(path, children);
					else
						asked.set(path, children);
				}
				return listed.has(path) ? listed.get(path) : null;
			},
			waiting: function () {
				return asked.size !== 0;
			},
			fetch: async function () {
				for (var [path, children] of asked) {
					try {
						take(path, await children);
					} catch (e) {
						listed.set(path, false);	// the module says it cannot be read
					}
				}
				asked.clear();
			},
			file: async function (id) {
				var node = nodes[id];
				if (node.getFile)
					return node.getFile();
				if (node.file)
					return new Promise(function (done, failed) {
						node.file(done, failed);
					});
				return node;
			}
		};
	}

	// A folder of files that are all at hand, each at its path below the top.
	function files_drive(shown, items) {
		var top = new Map();
		items.forEach(function (item) {
			var names = item.path.split("/").filter(function (name) {
				return name !== "";
			});
			var place = top;
			for (var i = 0; i < names.length - 1; i++) {
				if (!(place.get(names[i]) instanceof Map))
					place.set(names[i], new Map());
				place = place.get(names[i]);
			}
			if (names.length !== 0)
				place.set(names[names.length - 1], item.file);
		});
		return folder_drive(shown, top, function (folder) {
			return Array.from(folder, function (entry) {
				return {folder: entry[1] instanceof Map, name: entry[0], node: entry[1]};
			});
		});
	}

	// Files from the folder picker: each path begins with the picked
	// folder's own name, which the drive's paths leave out.
	function from_picked_folder(file_list) {
		var files = Array.from(file_list);
		return files_drive(files.length ? files[0].webkitRelativePath.split("/")[0] : "the folder",
			files.map(function (file) {
				return {path: file.webkitRelativePath.split("/").slice(1).join("/"), file: file};
			}));
	}

	// Question files given loose: they stand in DATA2/QUEST of the drive.
	function from_loose_files(file_list) {
		return files_drive("the files dropped", Array.from(file_list, function (file) {
			return {path: "DATA2/QUEST/" + file.name, file: file};
		}));
	}

	// A folder dropped, as a FileSystemDirectoryHandle (Chromium).
	function handle_folder(handle) {
		return folder_drive(handle.name, handle, async function (folder) {
			var children = [];
			for await (var child of folder.values())
				children.push({folder: child.kind === "directory", name: child.name, node: child});
			return children;
		});
	}

	// A folder dropped, as a FileSystemDirectoryEntry (the other browsers).
	function entry_folder(directory) {
		return folder_drive(directory.name, directory, async function (folder) {
			var reader = folder.createReader(), children = [];
			for (;;) {
				var batch = await new Promise(function (done, failed) {
					reader.readEntries(done, failed);
				});
				if (batch.length === 0)
					return children;
				batch.forEach(function (child) {
					children.push({folder: child.isDirectory, name: child.name, node: child});
				});
			}
		});
	}

	// The first limit bytes that blob's deflate stream inflates to: {bytes,
	// failed} (failed: it does not inflate that far). name: the image's.
	async function inflate(blob, limit, name) {
		var reader = pavend_bytes.stream(blob, name).pipeThrough(new DecompressionStream("deflate-raw"))
			.getReader();
		var chunks = [], total = 0, failed = false;
		try {
			for (;;) {
				var got = await reader.read();
				if (got.done || total >= limit)
					break;
				chunks.push(got.value);
				total += got.value.length;
			}
		} catch (e) {
			failed = true;
		}
		reader.cancel().catch(function () {});
		var bytes = new Uint8Array(total), at = 0;
		chunks.forEach(function (chunk) {
			bytes.set(chunk, at);
			at += chunk.length;
		});
		return {bytes: bytes.subarray(0, limit), failed: failed};
	}

	// A disc image or zip archive: the module finds out which. Its slices
	// are held as they are read (the directories on the way), the oldest let
	// go beyond kept_at_most.
	function from_image(file) {
		var held = [], asked = [], inflated = new Map(), kept = 0, unreadable = [];
		function holding(offset, length) {
			return held.find(function (slice) {
				return slice.start <= offset && offset + length <= slice.start + slice.bytes.length;
			});
		}
		return {
			kind: "image",
			shown: bytes_of(file.name),
			size: file.size,
			blob: file,
			read: function (offset, view, span_end) {
				if (unreadable.some(function (want) {
					return want.start <= offset && offset < want.end;
				}))
					throw new Error("the image cannot be read there");
				var slice = holding(offset, view.length);
				if (slice) {
					view.set(slice.bytes.subarray(offset - slice.start, offset - slice.start + view.length));
					return view.length;
				}
				var end = Math.max(offset + view.length, offset + read_ahead,
					Math.min(span_end, offset + longest_span));
				// A run asks again for what it waited for before.
				if (!asked.some(function (want) {
					return want.start <= offset && offset + view.length <= want.end;
				}))
					asked.push({start: offset, end: Math.min(end, file.size)});
				return null;
			},
			inflate: function (start, compressed, position, view) {
				var got = inflated.get(start);
				if (!got) {
					if (!asked.some(function (want) {
						return want.start === start && want.compressed !== undefined;
					}))
						asked.push({start: start, compressed: compressed});
					return null;
				}
				var out = got.bytes.subarray(position, position + view.length);
				if (out.length === 0 && got.failed)
					throw new Error("it does not inflate");
				view.set(out);
				return out.length;
			},
			waiting: function () {
				return asked.length !== 0;
			},
			fetch: async function () {
				var wanted = asked;
				asked = [];
				for (var i = 0; i < wanted.length; i++) {
					var want = wanted[i];
					if (want.compressed !== undefined) {
						inflated.set(want.start, await inflate(file.slice(want.start,
							want.start + want.compressed), largest_inflated, bytes_of(file.name)));
						continue;
					}
					var bytes;
					try {
						bytes = new Uint8Array(await file.slice(want.start, want.end).arrayBuffer());
					} catch (e) {
						unreadable.push(want);	// the module says so
						continue;
					}
					held.push({start: want.start, bytes: bytes});
					for (kept += bytes.length; kept > kept_at_most && held.length > 1;)
						kept -= held.shift().bytes.length;
				}
			}
		};
	}

	return {
		from_picked_folder: from_picked_folder,
		from_loose_files: from_loose_files,
		from_image: from_image,
		handle_folder: handle_folder,
		entry_folder: entry_folder,
		question_name: /^qd[0-9n-x]\.dat$/i
	};
})();

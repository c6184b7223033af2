// SPDX-License-Identifier: ISC
// Makes the page's drive from what the user gave it: a folder picked or
// dropped, a disc image or zip archive, or loose question files. Every source
// is a tree of folders, each {entries()} giving a Map from names to
// {kind: "folder", folder} or {kind: "file", size, get()}, where get gives
// {blob} or {bytes}. Only the folders on the way to the question files are
// opened, and only names that the lister may ask for are kept.
"use strict";

var pavend_collection = (function () {
	var question_name = /^qd[0-9n-x]\.dat$/i;

	function fold(name) {
		return name.replace(/[A-Z]/g, function (c) {
			return c.toLowerCase();
		});
	}

	// The names in entries that match want ignoring ASCII case.
	function matching(entries, want) {
		var found = [];
		entries.forEach(function (entry, name) {
			if (fold(name) === want)
				found.push(name);
		});
		return found;
	}

	// The drive's files (as host.js takes them) from its top folder, and
	// where the lister would have looked, for when it finds nothing.
	async function gather(top, shown_name) {
		var files = [];
		var levels = [["data2"], ["quest"]];
		var looked = null;
		async function visit(folder, prefix, depth) {
			var entries = await folder.entries();
			var names = depth < levels.length ? matching(entries, levels[depth][0]) :
				Array.from(entries.keys()).filter(function (name) {
					return question_name.test(name);
				});
			for (var i = 0; i < names.length; i++) {
				var entry = entries.get(names[i]);
				var path = prefix + names[i];
				if (entry.kind === "folder") {
					files.push({path: path, folder: true, size: 0});
					if (depth < levels.length)
						await visit(entry.folder, path + "/", depth + 1);
				} else {
					var file = {path: path, size: entry.size};
					if (depth === levels.length) {
						var got = await entry.get();
						file.blob = got.blob;
						file.bytes = got.bytes;
					}
					files.push(file);
				}
			}
		}
		await visit(top, "", 0);
		return {files: files, shown_name: shown_name};
	}

	// Where the lister looked, said as the POSIX host says it, for a run
	// that found no question file.
	function nothing_found(drive, shown_name) {
		var host = pavend_host;
		var tree = host.make_drive(drive);
		var data2 = host.spelling_in(tree, "data2");
		if (data2 === null || !(tree.get(data2) instanceof Map))
			return "no folder data2/quest in " + shown_name;
		var quest = host.spelling_in(tree.get(data2), "quest");
		if (quest === null || !(tree.get(data2).get(quest) instanceof Map))
			return "no folder quest in " + shown_name + "/" + data2;
		return "no question files in " + shown_name + "/" + data2 + "/" + quest;
	}

	// A tree over files that know their paths below the top.
	function tree_of(files) {
		var top = new Map();
		files.forEach(function (item) {
			var names = item.path.split("/").filter(function (name) {
				return name !== "";
			});
			var place = top;
			for (var i = 0; i < names.length - 1; i++) {
				var known = place.get(names[i]);
				if (!known || known.kind !== "folder") {
					known = {kind: "folder", tree: new Map()};
					known.folder = {entries: async function () {
						return this.tree;
					}.bind(known)};
					place.set(names[i], known);
				}
				place = known.tree;
			}
			if (names.length !== 0)
				place.set(names[names.length - 1], {kind: "file", size: item.file.size,
					get: async function () {
						return {blob: item.file};
					}});
		});
		return {entries: async function () {
			return top;
		}};
	}

	// Files from the folder picker: each path begins with the picked
	// folder's own name, which the drive's paths leave out.
	function from_picked_folder(file_list) {
		var files = Array.from(file_list);
		var shown = files.length ? files[0].webkitRelativePath.split("/")[0] : "the folder";
		return {
			shown_name: shown,
			top: tree_of(files.map(function (file) {
				return {path: file.webkitRelativePath.split("/").slice(1).join("/"), file: file};
			}))
		};
	}

	// Question files given loose: they stand in data2/quest of the drive.
	function from_loose_files(file_list) {
		return {
			shown_name: "the files dropped",
			top: tree_of(Array.from(file_list).map(function (file) {
				return {path: "DATA2/QUEST/" + file.name, file: file};
			}))
		};
	}

	// A folder dropped, as a FileSystemDirectoryHandle (Chromium) or a
	// FileSystemDirectoryEntry (the others).
	function handle_folder(handle) {
		return {
			entries: async function () {
				var entries = new Map();
				for await (var child of handle.values()) {
					if (child.kind === "directory") {
						entries.set(child.name, {kind: "folder", folder: handle_folder(child)});
					} else {
						var file = await child.getFile();
						entries.set(child.name, {kind: "file", size: file.size, get: async function () {
							return {blob: this};
						}.bind(file)});
					}
				}
				return entries;
			}
		};
	}

	function entry_folder(directory) {
		return {
			entries: async function () {
				var reader = directory.createReader();
				var children = [];
				for (;;) {
					var batch = await new Promise(function (done, failed) {
						reader.readEntries(done, failed);
					});
					if (batch.length === 0)
						break;
					children = children.concat(batch);
				}
				var entries = new Map();
				for (var i = 0; i < children.length; i++) {
					var child = children[i];
					if (child.isDirectory) {
						entries.set(child.name, {kind: "folder", folder: entry_folder(child)});
					} else {
						var file = await new Promise(function (done, failed) {
							child.file(done, failed);
						});
						entries.set(child.name, {kind: "file", size: file.size, get: async function () {
							return {blob: this};
						}.bind(file)});
					}
				}
				return entries;
			}
		};
	}

	// The top folder of an image, or an Error.
	async function from_image(file) {
		if (await pavend_iso.is_iso(file))
			return {shown_name: file.name, top: await pavend_iso.open(file)};
		if (await pavend_zip.is_zip(file))
			return {shown_name: file.name, top: await pavend_zip.open(file)};
		throw new Error("not an ISO 9660 image or a zip archive");
	}

	return {
		gather: gather,
		nothing_found: nothing_found,
		from_picked_folder: from_picked_folder,
		from_loose_files: from_loose_files,
		from_image: from_image,
		handle_folder: handle_folder,
		entry_folder: entry_folder,
		question_name: question_name
	};
})();

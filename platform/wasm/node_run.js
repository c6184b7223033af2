// SPDX-License-Identifier: ISC
// The module as a console program under node, through the page's own host:
//
//     node node_run.js pavend.wasm [--drive L=FOLDER]... [--image [L=]FILE]... [--time] [ARGUMENT TEXT]
//     node node_run.js pavend.wasm [--drive L=FOLDER]... [--image [L=]FILE]... [--time] --hex HEX
//     node node_run.js pavend.wasm [--drive L=FOLDER]... [--image [L=]FILE]... --pages N[,N]... [ARGUMENT TEXT]
//
// As the page runs it: a locating run walks the drive (each folder listed
// from the file system as the module asks for it; --image makes drive L,
// else Q, that disc image or zip archive, read as the module asks for its
// bytes), then one listing run lists the files it found, each read from its
// folder, or from the image at its place (inflated first where it is
// deflated, up to one byte past its declared size), a file of an image
// checked by a module of its own as it is read. The argument text is handed over as typed after the
// program's name (its UTF-8 bytes, or the bytes given in hexadecimal digits
// after --hex). Standard output and standard error go out as the module
// wrote them, and the status is the module's. --time writes the listing's
// time in milliseconds on standard error, after the run's own. --pages
// lists the drive once, keeping only the page index, and then writes each
// page of N records as a run of its own lists it, as the page does; for
// each N in turn.
"use strict";

var fs = require("fs");
var path = require("path");
var zlib = require("zlib");
var host = require("./host.js");
var pages = require("./pages.js");

var slash = Buffer.from("/");

function read_at(fd, position, view) {
	var got = 0;
	while (got < view.length) {
		var step = fs.readSync(fd, view, got, view.length - got, position + got);
		if (step === 0)
			break;
		got += step;
	}
	return got;
}

// What the module is told of an entry of a folder: links followed, as the
// host's system follows them.
function entry_kind(full, dirent) {
	if (dirent.isSymbolicLink()) {
		try {
			var st = fs.statSync(full);
			return st.isFile() ? 0 : st.isDirectory() ? 1 : 3;
		} catch (e) {
			return 3;	// a link to nothing
		}
	}
	return dirent.isFile() ? 0 : dirent.isDirectory() ? 1 : 3;
}

function folder_drive(top) {
	var top_bytes = Buffer.from(top);
	var files = [];
	return {
		kind: "folder",
		shown: top_bytes.toString("latin1"),
		list: function (folder) {
			var full = folder === "" ? top_bytes : Buffer.concat([top_bytes, slash, Buffer.from(folder, "latin1")]);
			var dirents;
			try {
				dirents = fs.readdirSync(full, {withFileTypes: true, encoding: "buffer"});
			} catch (e) {
				return e.code === "ENOENT" || e.code === "ENOTDIR" ? [] : false;
			}
			return dirents.map(function (dirent) {
				var name = Buffer.from(dirent.name);
				var child = Buffer.concat([full, slash, name]);
				files.push(child);
				return {kind: entry_kind(child, dirent), name: name.toString("latin1"), id: files.length - 1};
			});
		},
		file: function (id) {
			var fd = fs.openSync(files[id], "r");
			return {size: fs.fstatSync(fd).size, get: function (position, view) {
				return read_at(fd, position, view);
			}};
		}
	};
}

function image_drive(image) {
	var fd = fs.openSync(image, "r");
	var inflated = new Map();
	return {
		kind: "image",
		shown: Buffer.from(image).toString("latin1"),
		size: fs.fstatSync(fd).size,
		fd: fd,
		read: function (offset, view) {
			return read_at(fd, offset, view);
		},
		// Only a link's target is inflated while the drive is walked.
		inflate: function (start, compressed, position, view) {
			if (!inflated.has(start)) {
				var bytes = Buffer.alloc(compressed);
				read_at(fd, start, bytes);
				inflated.set(start, zlib.inflateRawSync(bytes, {maxOutputLength: 1 << 20}));
			}
			var out = inflated.get(start).subarray(position, position + view.length);
			view.set(out);
			return out.length;
		}
	};
}

// The first limit bytes of the deflated entry at offset (stored bytes),
// and whether inflating failed before them.
function inflate_entry(fd, offset, stored, limit) {
	return new Promise(function (done) {
		var chunks = [], total = 0;
		var inflater = zlib.createInflateRaw();
		function finish(failed) {
			done({bytes: Buffer.concat(chunks).subarray(0, limit), failed: failed});
		}
		inflater.on("data", function (chunk) {
			chunks.push(chunk);
			total += chunk.length;
			if (total >= limit) {
				inflater.removeAllListeners();
				inflater.destroy();
				finish(false);
			}
		});
		inflater.on("error", function () {
			finish(true);
		});
		inflater.on("end", function () {
			finish(false);
		});
		var compressed = Buffer.alloc(stored);
		read_at(fd, offset, compressed);
		inflater.end(compressed);
	});
}

// The file for the listing run that a locating run found (located), its
// bytes got by get(position, view); a file of an image is fed to its
// check in order as the lister reads it, and at its close read on as its
// reader would.
// broken.at: the index of the file whose check found damage that ends the
// reading of the image, after which none is there.
async function listed_file(module, drives, located, write_error, index, broken) {
	var drive = drives[located.path[0].toUpperCase()];
	var source, failed = false;
	if (located.how === 0) {
		source = drive.file(located.id);
	} else if (located.how === 1) {
		// Its runs of the image, each from the position in the file where
		// it begins, cut at the image's end.
		var runs = [], position = 0;
		for (var r = 0; r < located.runs.length; r += 2) {
			var at = located.runs[r], length = Math.max(0, Math.min(located.runs[r + 1], drive.size - at));
			runs.push({position: position, at: at, length: length});
			position += length;
		}
		var last = 0;
		source = {size: located.size, get: function (position, view) {
			if (last >= runs.length || position < runs[last].position)
				last = 0;
			while (last < runs.length && position >= runs[last].position + runs[last].length)
				last++;
			var run = runs[last];
			return run ? read_at(drive.fd, run.at + position - run.position, view.subarray(0,
				Math.min(view.length, run.position + run.length - position))) : 0;
		}};
	} else {
		var inflated = await inflate_entry(drive.fd, located.offset, located.stored, located.size + 1);
		failed = inflated.failed;
		source = {size: located.size, get: function (position, view) {
			var out = inflated.bytes.subarray(position, position + view.length);
			view.set(out);
			return out.length;
		}};
	}
	var check = located.how !== 0 ? host.checker(module, drives, located, write_error) : null;
	var fed = 0, checked = check === null || check.mode === 0;
	var scratch = Buffer.alloc(65536);
	function feed_to(position) {
		while (fed < position) {
			var got = source.get(fed, scratch.subarray(0, Math.min(scratch.length, position - fed)));
			if (got === 0)
				break;
			check.feed(scratch.subarray(0, got));
			fed += got;
		}
	}
	// Whether the check told why the bytes stop short, in the reader's
	// words, where its lister says nothing more.
	var cut_told = false;
	function end_check() {
		if (!checked) {
			var said = check.end(failed ? 2 : 1);
			cut_told = said >= 2;
			if (said === 3 && broken.at === undefined)
				broken.at = index;
		}
		checked = true;
	}
	return {
		path: located.path,
		size: source.size,
		withdrawn: function () {
			return broken.at !== undefined && index > broken.at;
		},
		read_into: function (position, view) {
			var got = source.get(position, view);
			if (!checked) {
				feed_to(position);
				if (fed === position) {
					check.feed(view.subarray(0, got));
					fed += got;
				}
			}
			if (got === 0 && view.length !== 0) {
				// Its bytes stop before its size: the reader says why. A
				// zip file then just ends, as from the reader.
				end_check();
				if (located.how !== 2 && !cut_told)
					throw new Error("cut short");
			}
			return got;
		},
		close: function () {
			if (!checked && check.mode === 2) {
				feed_to(located.size + 1);
				end_check();
			}
			checked = true;
		}
	};
}

// The question files of the drives, as a locating run finds them.
async function locate(module, drives, text, write_error) {
	var located = [];
	var done = host.run(module, [], text, {drives: drives, locate: true, on_located: function (found) {
		located.push(found);
	}});
	fs.writeSync(2, done.stderr);
	var files = [], broken = {};
	for (var i = 0; i < located.length; i++)
		files.push(await listed_file(module, drives, located[i], write_error, i, broken));
	return {status: done.status, files: files};
}

function list_pages(module, files, text, size, status_before) {
	var index = pages.new_index();
	var listing = null;
	var note = function (file, count) {
		if (file)
			pages.note(index, file, count);
	};
	var done = host.run(module, files, text, {
		on_open: function (file) {
			listing = file;
		},
		on_output: function (stream, bytes, count) {
			if (stream === 2)
				fs.writeSync(2, bytes);
			note(listing, count);
		},
		on_close: function (file, count) {
			file.close();
			note(file, count);
		}
	});
	process.exitCode = Math.max(status_before(), done.status);
	for (var number = 0; number < pages.page_count(index, size, true); number++) {
		var page = pages.page(index, number, size);
		var views = page.views.map(function (view) {
			return pages.view_file(view.file, view.start, view.end);
		});
		var shown = host.run(module, views, text, {question_count: page.first});
		fs.writeSync(1, shown.stdout);
		fs.writeSync(2, shown.stderr);
		if (shown.question_count !== page.first + page.records)
			fs.writeSync(2, "page " + number + ": " + (shown.question_count - page.first) +
				" records, want " + page.records + "\n");
	}
}

async function main(args) {
	var module = new WebAssembly.Module(fs.readFileSync(args[0]));
	var drives = {};
	var timed = false;
	var page_sizes = null;
	var i = 1;
	for (; i < args.length; i++) {
		if (args[i] === "--drive") {
			var setting = args[++i];
			drives[setting[0].toUpperCase()] = folder_drive(setting.slice(2));
		} else if (args[i] === "--image") {
			var image = args[++i];
			if (/^[A-Za-z]=/.test(image))
				drives[image[0].toUpperCase()] = image_drive(image.slice(2));
			else
				drives.Q = image_drive(image);
		} else if (args[i] === "--time") {
			timed = true;
		} else if (args[i] === "--pages") {
			page_sizes = args[++i].split(",").map(Number);
		} else {
			break;
		}
	}
	var bytes = args[i] === "--hex" ? Buffer.from(args[i + 1], "hex") :
		Buffer.from(i < args.length ? args[i] : "", "utf8");
	// The module's text is bytes: each stands as one character here.
	var text = bytes.toString("latin1");
	// A check that has its line ends the run with status 1, as on the host.
	var check_status = 0;
	var write_error = function (stream, bytes) {
		fs.writeSync(stream, bytes);
		check_status = 1;
	};
	var started = process.hrtime.bigint();
	var found = await locate(module, drives, text, write_error);
	if (page_sizes)
		return page_sizes.forEach(function (size) {
			list_pages(module, found.files, text, size, function () {
				return Math.max(found.status, check_status);
			});
		});
	var done = host.run(module, found.files, text, {
		on_output: function (stream, bytes) {
			fs.writeSync(stream, bytes);
		},
		on_close: function (file) {
			file.close();
		}
	});
	if (timed)
		fs.writeSync(2, "listing ms: " + Number(process.hrtime.bigint() - started) / 1e6 + "\n");
	process.exitCode = Math.max(found.status, check_status, done.status);
}

main(process.argv.slice(2));

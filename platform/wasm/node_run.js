// SPDX-License-Identifier: ISC
// The module as a console program under node, through the page's own host:
//
//     node node_run.js pavend.wasm [--drive L=FOLDER]... [--time] [ARGUMENT TEXT]
//     node node_run.js pavend.wasm [--drive L=FOLDER]... [--time] --hex HEX
//     node node_run.js pavend.wasm [--drive L=FOLDER]... --pages N[,N]... [ARGUMENT TEXT]
//
// Each drive is the list of the files under its folder, read a slice at a
// time as the module asks; the argument text is handed over as typed after
// the program's name (its UTF-8 bytes, or the bytes given in hexadecimal
// digits after --hex). Standard output and standard error go out as the
// module wrote them, and the status is the module's. --time writes the
// listing's time in milliseconds on standard error, after the run's own.
// --pages lists the drive once, keeping only the page index, and then writes
// each page of N records as a run of its own lists it, as the page does; for
// each N in turn.
"use strict";

var fs = require("fs");
var path = require("path");
var host = require("./host.js");
var pages = require("./pages.js");

function list_folder(top) {
	var files = [];
	function visit(folder, prefix) {
		fs.readdirSync(folder).forEach(function (name) {
			var full = path.join(folder, name);
			var st;
			try {
				st = fs.statSync(full);
			} catch (e) {
				return;	// a link to nothing
			}
			if (st.isDirectory()) {
				visit(full, prefix + name + "/");
			} else if (st.isFile()) {
				var fd = null;
				files.push({
					path: prefix + name,
					size: st.size,
					// Straight into the module's memory.
					read_into: function (position, view) {
						if (fd === null)
							fd = fs.openSync(full, "r");
						return fs.readSync(fd, view, 0, view.length, position);
					}
				});
			}
		});
	}
	visit(top, "");
	return files;
}

function list_pages(module, drives, text, size) {
	var index = pages.new_index();
	var listing = null;
	var note = function (file, count) {
		if (file)
			pages.note(index, file, count);
	};
	var done = host.run(module, drives, text, {
		on_open: function (file) {
			listing = file;
		},
		on_output: function (stream, bytes, count) {
			if (stream === 2)
				fs.writeSync(2, bytes);
			note(listing, count);
		},
		on_close: note
	});
	process.exitCode = done.status;
	var letters = Object.keys(drives);
	for (var number = 0; number < pages.page_count(index, size, true); number++) {
		var page = pages.page(index, number, size);
		var views = page.views.map(function (view) {
			return pages.view_file(view.file, view.start, view.end);
		});
		var drive = {};
		letters.forEach(function (letter) {
			drive[letter] = views;
		});
		var shown = host.run(module, drive, text, {question_count: page.first});
		fs.writeSync(1, shown.stdout);
		fs.writeSync(2, shown.stderr);
		if (shown.question_count !== page.first + page.records)
			fs.writeSync(2, "page " + number + ": " + (shown.question_count - page.first) +
				" records, want " + page.records + "\n");
	}
}

function main(args) {
	var module = new WebAssembly.Module(fs.readFileSync(args[0]));
	var drives = {};
	var timed = false;
	var page_sizes = null;
	var i = 1;
	for (; i < args.length; i++) {
		if (args[i] === "--drive") {
			var setting = args[++i];
			drives[setting[0]] = list_folder(setting.slice(2));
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
	if (page_sizes)
		return page_sizes.forEach(function (size) {
			list_pages(module, drives, text, size);
		});
	var started = process.hrtime.bigint();
	var done = host.run(module, drives, text, {
		on_output: function (stream, bytes) {
			fs.writeSync(stream, bytes);
		}
	});
	if (timed)
		fs.writeSync(2, "listing ms: " + Number(process.hrtime.bigint() - started) / 1e6 + "\n");
	process.exitCode = done.status;
}

main(process.argv.slice(2));

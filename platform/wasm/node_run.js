// SPDX-License-Identifier: ISC
// The module as a console program under node, through the page's own host:
//
//     node node_run.js pavend.wasm [--drive L=FOLDER]... [--time] [ARGUMENT TEXT]
//     node node_run.js pavend.wasm [--drive L=FOLDER]... [--time] --hex HEX
//
// Each drive is the list of the files under its folder, read a slice at a
// time as the module asks; the argument text is handed over as typed after
// the program's name (its UTF-8 bytes, or the bytes given in hexadecimal
// digits after --hex). Standard output and standard error go out as the
// module wrote them, and the status is the module's. --time writes the
// listing's time in milliseconds on standard error, after the run's own.
"use strict";

var fs = require("fs");
var path = require("path");
var host = require("./host.js");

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

function main(args) {
	var module = new WebAssembly.Module(fs.readFileSync(args[0]));
	var drives = {};
	var timed = false;
	var i = 1;
	for (; i < args.length; i++) {
		if (args[i] === "--drive") {
			var setting = args[++i];
			drives[setting[0]] = list_folder(setting.slice(2));
		} else if (args[i] === "--time") {
			timed = true;
		} else {
			break;
		}
	}
	var bytes = args[i] === "--hex" ? Buffer.from(args[i + 1], "hex") :
		Buffer.from(i < args.length ? args[i] : "", "utf8");
	// The module's text is bytes: each stands as one character here.
	var text = bytes.toString("latin1");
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

// SPDX-License-Identifier: ISC
// The exports: one row a record, with its number, its question file, its
// place in that file (1 for the file's first record), its question, the
// correct answer and the three wrong ones, as TSV for a flashcard app, CSV,
// XML Spreadsheet 2003 and JSON, all UTF-8.
//
// A row is made from the record's own bytes, not from the listing: a text
// may hold line feeds and the very bytes of the listing's labels, so the
// listing's blocks cannot be told apart exactly. The listing run hands on
// each part it listed and how many records the module listed from it (the
// module alone decides where a file's records end, run.js); here a record
// is cut into its fields, each text ending at the field's first NUL, the
// first answer the correct one, as the lister prints them, and each text
// decoded from Shift-JIS on its own, as the page shows it. The JSON row
// also carries the record's bytes in hex: what the decoder replaced by
// U+FFFD is there as it was.
"use strict";

var pavend_exports = (function () {
	var header_size = 112, record_size = 256, question_size = 128, answer_size = 32;
	var decoder = new TextDecoder("shift_jis");
	var columns = ["Number", "Question file", "Record", "Question", "Correct answer", "Wrong answer 1",
		"Wrong answer 2", "Wrong answer 3"];

	// A field's text: its bytes up to the first NUL. Bytes past the end of
	// a file cut short among its answers count as NULs, as for the lister.
	function text(bytes, start, size) {
		var field = bytes.subarray(Math.min(start, bytes.length), Math.min(start + size, bytes.length));
		var end = field.indexOf(0);
		return decoder.decode(end < 0 ? field : field.subarray(0, end));
	}

	// Record k of a part (header_size bytes, then its records) as the cells
	// of its row; number is its number in the listing, index its place in
	// the file, name the file's name as its drive spells it.
	function row(part, k, number, name, index) {
		var start = header_size + k * record_size;
		var cells = [String(number), name, String(index), text(part, start, question_size)];
		for (var j = 0; j < 4; j++)
			cells.push(text(part, start + question_size + j * answer_size, answer_size));
		return {cells: cells, bytes: part.subarray(start, start + record_size)};
	}

	var hex_digits = [];
	for (var b = 0; b < 256; b++)
		hex_digits.push((b < 16 ? "0" : "") + b.toString(16));

	function hex(bytes) {
		var out = "";
		for (var i = 0; i < bytes.length; i++)
			out += hex_digits[bytes[i]];
		return out;
	}

	function replacer(table) {
		var pattern = new RegExp("\r\n|[" + Object.keys(table).join("") + "]", "g");
		return function (cell) {
			return cell.replace(pattern, function (c) {
				return table[c] || table["\n"];
			});
		};
	}

	// HTML, for the app's #html:true: a tab would end the cell, a double
	// quote at its start would open a quoted one.
	var html = replacer({"&": "&amp;", "<": "&lt;", ">": "&gt;", "\"": "&quot;", "\t": "&#9;",
		"\r": "<br>", "\n": "<br>"});
	// XML 1.0 holds no control characters but tab, LF and CR; those are
	// U+FFFD here (the JSON keeps their bytes). CR is kept as a reference,
	// which a parser does not fold into LF.
	var xml_cell = (function () {
		var table = {"&": "&amp;", "<": "&lt;", ">": "&gt;", "\r": "&#13;"};
		for (var c = 0; c < 32; c++)
			if (c !== 9 && c !== 10 && c !== 13)
				table[String.fromCharCode(c)] = "\uFFFD";
		var pattern = /[\x00-\x08\x0B\x0C\x0E-\x1F&<>\r]/g;
		return function (cell) {
			return cell.replace(pattern, function (c) {
				return table[c];
			});
		};
	})();

	function xml_row(cells) {
		return "<Row>" + cells.map(function (cell) {
			return "<Cell><Data ss:Type=\"String\">" + xml_cell(cell) + "</Data></Cell>";
		}).join("") + "</Row>\n";
	}

	// Each format: its file's head, a row's text, its tail, and its type.
	var formats = {
		tsv: {
			name: "pavend-questions.tsv", type: "text/tab-separated-values;charset=utf-8",
			head: "#separator:tab\n#html:true\n#columns:" + columns.join("\t") + "\n",
			row: function (record) {
				return record.cells.map(html).join("\t") + "\n";
			},
			tail: ""
		},
		// Every cell quoted, as RFC 4180 writes one that holds a quote, a
		// comma or a line end; the byte-order mark says UTF-8.
		csv: {
			name: "pavend-questions.csv", type: "text/csv;charset=utf-8",
			head: "\uFEFF" + csv_row(columns),
			row: function (record) {
				return csv_row(record.cells);
			},
			tail: ""
		},
		xml: {
			name: "pavend-questions.xml", type: "application/xml",
			head: "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n" +
				"<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"" +
				" xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n" +
				"<Worksheet ss:Name=\"Questions\">\n<Table>\n" + xml_row(columns),
			row: function (record) {
				return xml_row(record.cells);
			},
			tail: "</Table>\n</Worksheet>\n</Workbook>\n"
		},
		json: {
			name: "pavend-questions.json", type: "application/json",
			head: "[",
			row: function (record, first) {
				var c = record.cells;
				return (first ? "\n" : ",\n") + JSON.stringify({number: Number(c[0]), file: c[1],
					record: Number(c[2]), question: c[3], correct: c[4], wrong: c.slice(5),
					bytes: hex(record.bytes)});
			},
			tail: "\n]\n"
		}
	};

	function csv_row(cells) {
		return cells.map(function (cell) {
			return "\"" + cell.replace(/"/g, "\"\"") + "\"";
		}).join(",") + "\r\n";
	}

	return {formats: formats, row: row, header_size: header_size, record_size: record_size};
})();

if (typeof module !== "undefined")
	module.exports = pavend_exports;

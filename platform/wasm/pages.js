// SPDX-License-Identifier: ISC
// Pages of a listing that is not kept: a page is a run of whole records, and
// showing it lists again just those records, from views of the question files
// that begin at the page's first record. A run that lists the whole drive
// leaves behind only an index: for each question file, in the order listed,
// how many records it gave and the count before them.
"use strict";

var pavend_pages = (function () {
	var header_size = 112, record_size = 256;

	function new_index() {
		return {files: [], count: 0};
	}

	// The run's question count is count while it lists file: the records
	// past the index's count are that file's.
	function note(index, file, count) {
		if (count <= index.count)
			return;
		var last = index.files[index.files.length - 1];
		if (!last || last.file !== file) {
			last = {file: file, first: index.count, count: 0};
			index.files.push(last);
		}
		last.count = count - last.first;
		index.count = count;
	}

	// Page number's records, of size records at most, as {first (the count
	// before them), records, views: [{file, start, end}]}: each view is the
	// part of its file from start to end, which holds header_size bytes and
	// then the records, the last one perhaps cut short where the file ends.
	// The lister skips the first header_size bytes of a view as it skips a
	// header, whatever they hold.
	function page(index, number, size) {
		var first = number * size;
		var need = Math.max(0, Math.min(size, index.count - first));
		var out = {first: first, records: need, views: []};
		for (var i = 0; i < index.files.length && need > 0; i++) {
			var entry = index.files[i];
			if (entry.first + entry.count <= first)
				continue;
			var skip = Math.max(0, first - entry.first);
			var take = Math.min(entry.count - skip, need);
			out.views.push({file: entry.file, start: skip * record_size,
				end: Math.min(entry.file.size, header_size + (skip + take) * record_size)});
			need -= take;
		}
		return out;
	}

	// A file for the host (host.js) that is the part of file from start to
	// end, where the file's bytes are at hand (under node; the page reads
	// its Blobs' parts itself).
	function view_file(file, start, end) {
		var view = {path: file.path, size: end - start};
		if (file.bytes)
			view.bytes = file.bytes.subarray(start, end);
		else if (file.read_into)
			view.read_into = function (position, bytes) {
				return file.read_into(start + position, bytes);
			};
		else
			view.read = function (position, count) {
				return file.read(start + position, count);
			};
		return view;
	}

	function page_count(index, size, done) {
		var pages = Math.ceil(index.count / size);
		return done ? pages : Math.floor(index.count / size);
	}

	return {new_index: new_index, note: note, page: page, view_file: view_file,
		page_count: page_count};
})();

if (typeof module !== "undefined")
	module.exports = pavend_pages;

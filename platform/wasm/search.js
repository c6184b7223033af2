// SPDX-License-Identifier: ISC
// Search across the whole collection, not only the page shown. The listing
// is not kept, so the first search lists the whole collection once more and
// holds it decoded, with where each record's block begins; each query then
// runs over that text and keeps the hits that lie inside a question or an
// answer, never those in or across a label or a number. The page shown is
// the same bytes as its records' part of the whole listing, and a block ends
// in line feeds, after which Shift-JIS decodes afresh: an offset in the held
// text, less the offset of the page's first block, is an offset in the text
// shown, where the hits are wrapped in <mark>.
//
// Letters of either case match alike (A and a, Ａ and ａ, Greek and
// Cyrillic), in both modes, by a case-insensitive pattern. With
// "Match full-width and half-width alike", each character (with the voiced
// marks after it) is taken by NFKC and ¥ as \, the query the same way, and a
// hit is mapped back onto the characters it came from. The held text is let
// go when another collection is chosen.
"use strict";

var pavend_search = (function () {
	var label = "\u554f\u984c\uff1a";	// 問題：, then the number and a line end
	var right = "\n\n\t\u25cb\uff1a";	// after the question: a blank line, tab ○：
	var wrong = "\n\t\u00d7\uff1a";		// after each answer but the last: tab ×：
	var texts_per_record = 5;
	// Characters that NFKC leaves as they are (tested over every character
	// code page 932 decodes to), unless a mark follows them; a character
	// outside them, or one with marks, is folded on its own.
	var changing = /[^\n\t -~\u3001-\u3096\u30a1-\u30fa\u30fc\u4e00-\u9fff][\u0300-\u036f\u3099\u309a\uff9e\uff9f]*|[\n\t -~\u3001-\u3096\u30a1-\u30fa\u30fc\u4e00-\u9fff][\u0300-\u036f\u3099\u309a\uff9e\uff9f]+/g;

	var hooks = null;
	var element = function (id) {
		return document.getElementById(id);
	};
	// What is held for the listing searched: {listing, text,
	// starts (each record's block, and the text's end), lengths (of each
	// record's five texts), count, folded (made when first asked for)}.
	var held = null;
	// The run that makes it, and the query that waits for it.
	var stop_run = null, waiting = null;
	// The search shown: {query, fold, hits (start and end of each, in the
	// held text), count, current}.
	var found = null;
	var generation = 0;

	var folds = new Map();
	function fold_cluster(cluster) {
		var folded = folds.get(cluster);
		if (folded === undefined) {
			folded = cluster.normalize("NFKC").replace(/\u00a5/g, "\\");
			folds.set(cluster, folded);
		}
		return folded;
	}

	// text folded, with where the folding changed a length: for each such
	// place, its start in the folded text and in text, and both lengths.
	function fold(text) {
		var places = [];
		var shift = 0;
		var folded = text.replace(changing, function (cluster, at) {
			var out = fold_cluster(cluster);
			if (out.length !== cluster.length) {
				places.push(at + shift, at, out.length, cluster.length);
				shift += out.length - cluster.length;
			}
			return out;
		});
		return {text: folded, places: Int32Array.from(places)};
	}

	function digits(n) {
		var count = 1;
		for (; n >= 10; n = Math.floor(n / 10))
			count++;
		return count;
	}

	// Where record r's texts are in the held text: spans[2i], spans[2i+1].
	var spans = new Int32Array(2 * texts_per_record);
	function spans_of(r) {
		var at = held.starts[r] + label.length + digits(r + 1) + 1;
		for (var i = 0; i < texts_per_record; i++) {
			spans[2 * i] = at;
			at += held.lengths[r * texts_per_record + i];
			spans[2 * i + 1] = at;
			at += i === 0 ? right.length : wrong.length;
		}
		return spans;
	}

	// The record whose block holds offset.
	function record_at(offset) {
		var low = 0, high = held.count - 1;
		while (low < high) {
			var middle = (low + high + 1) >> 1;
			if (held.starts[middle] <= offset)
				low = middle;
			else
				high = middle - 1;
		}
		return low;
	}

	// Each record's block found in the decoded listing of count records: its
	// number line, the question, and the four answers, each after its label.
	// Every label follows a line feed, so only a text that holds one could
	// hold what looks like a label: those records' text lengths come from
	// their own bytes (known: record index to its five lengths), the others'
	// from where the labels are.
	function index_blocks(text, count, known) {
		var starts = new Int32Array(count + 1), lengths = new Uint8Array(count * texts_per_record);
		var at = 0;
		var head = label + "1\n";
		if (count && !text.startsWith(head))
			throw new Error("the listing does not begin with its first record");
		for (var r = 0; r < count; r++) {
			// The next block's start, which the last answer runs up to.
			var next = r + 1 < count ? "\n\n" + label + (r + 2) + "\n" : null;
			starts[r] = at;
			at += head.length;
			var lengths_known = known.get(r);
			for (var i = 0; i < texts_per_record; i++) {
				var after = i === 0 ? right : i < texts_per_record - 1 ? wrong : next || "\n\n";
				var end = lengths_known ? at + lengths_known[i] : i === 0 ? text.indexOf(right, at) :
					i < texts_per_record - 1 ? text.indexOf(wrong, at) : next ? text.indexOf(next, at) :
						text.length - 2;
				if (lengths_known && !text.startsWith(after, end))
					end = -1;
				if (end < at || end - at > 255)
					throw new Error("record " + (r + 1) + " has a text that does not end");
				lengths[r * texts_per_record + i] = end - at;
				at = end + (i === 0 ? right.length : i < texts_per_record - 1 ? wrong.length : 2);
			}
			if (next)
				head = next.slice(2);
		}
		if (at !== text.length)
			throw new Error("the listing goes on past its last record");
		starts[count] = at;
		return {starts: starts, lengths: lengths};
	}

	// The hits of query in the held text (folded when fold), as pairs of
	// offsets in the held text: in one text they do not overlap.
	function hits_of(query, use_fold) {
		var text = held.text, places = null;
		if (use_fold) {
			if (!held.folded)
				held.folded = fold(held.text);
			text = held.folded.text;
			places = held.folded.places;
			query = fold(query).text;
		}
		// Case-insensitive, as the query's own characters: as fast as
		// indexOf, and no lowered copy of the text to hold.
		var pattern = new RegExp(query.replace(/[\\^$.*+?()[\]{}|]/g, "\\$&"), "gi");
		var hits = [];
		// An offset of the folded text in the held text: a start inside a
		// folded character is that character's start, an end its end. The
		// starts and the ends each come in order, and each keep their place
		// among the folded characters, the last one not after the offset.
		var place = [0, 0];
		function back(offset, is_end) {
			var probe = is_end ? offset - 1 : offset, k = place[+is_end];
			while (k + 4 < places.length && places[k + 4] <= probe)
				k += 4;
			place[+is_end] = k;
			if (places.length === 0 || places[k] > probe)
				return offset;
			if (probe - places[k] < places[k + 2])
				return places[k + 1] + (is_end ? places[k + 3] : 0);
			return places[k + 1] + places[k + 3] + offset - places[k] - places[k + 2];
		}
		var r = 0;
		for (var match; query.length && (match = pattern.exec(text)) !== null;) {
			var at = match.index, start = at, end = at + query.length;
			if (places) {
				start = back(start, false);
				end = back(end, true);
			}
			while (held.starts[r + 1] <= start)
				r++;
			var inside = spans_of(r);
			var kept = false;
			for (var i = 0; i < 2 * texts_per_record && !kept; i += 2)
				kept = start >= inside[i] && end <= inside[i + 1];
			if (kept)
				hits.push(start, end);
			pattern.lastIndex = at + (kept ? query.length : 1);
		}
		return Int32Array.from(hits);
	}

	// The first hit at or after offset, by its start.
	function first_hit_from(offset) {
		var hits = found.hits, low = 0, high = hits.length / 2;
		while (low < high) {
			var middle = (low + high) >> 1;
			if (hits[2 * middle] < offset)
				low = middle + 1;
			else
				high = middle;
		}
		return low;
	}

	function page_of_hit(n) {
		return Math.floor(record_at(found.hits[2 * n]) / hooks.records_per_page);
	}

	function set_state(state) {
		if (state === null) {
			delete document.body.dataset.searchState;
			delete document.body.dataset.hits;
		} else {
			document.body.dataset.searchState = state;
		}
	}

	function show_count() {
		var text = "";
		if (found)
			text = found.count === 0 ? "No hits" : "Hit " + (found.current + 1).toLocaleString("en") +
				" of " + found.count.toLocaleString("en");
		element("hit-count").textContent = text;
		element("previous-hit").disabled = !found || found.current <= 0;
		element("next-hit").disabled = !found || found.current + 1 >= found.count;
	}

	// The listing's marks taken out: each block its one text again.
	function unmark(listing) {
		Array.prototype.forEach.call(listing.children, function (block) {
			if (block.firstElementChild)
				block.textContent = block.textContent;
		});
	}

	// The hits of the page whose first record is first, wrapped in <mark>
	// inside the blocks of lines that show_text made; a hit cut by the end
	// of a block is marked on each side of it.
	function mark(listing, number) {
		if (!found || !held || held.listing !== hooks.listing())
			return;
		unmark(listing);
		var first = number * hooks.records_per_page;
		if (first >= held.count)
			return;
		var base = held.starts[first];
		var end = held.starts[Math.min(held.count, first + hooks.records_per_page)];
		var hits = found.hits;
		var n = first_hit_from(base);
		var block_start = 0;
		for (var block = listing.firstElementChild; block && 2 * n < hits.length &&
		     hits[2 * n] < end; block = block.nextElementSibling) {
			var text = block.textContent;
			var block_end = block_start + text.length;
			if (hits[2 * n] - base >= block_end) {
				block_start = block_end;
				continue;
			}
			var pieces = document.createDocumentFragment(), at = 0;
			for (; 2 * n < hits.length && hits[2 * n] - base < block_end; n++) {
				var from = Math.max(0, hits[2 * n] - base - block_start);
				var to = Math.min(text.length, hits[2 * n + 1] - base - block_start);
				if (from > at)
					pieces.appendChild(document.createTextNode(text.slice(at, from)));
				var marked = document.createElement("mark");
				marked.textContent = text.slice(from, to);
				marked.dataset.hit = n;
				if (n === found.current)
					marked.className = "current";
				pieces.appendChild(marked);
				at = to;
				if (hits[2 * n + 1] - base > block_end)
					break;
			}
			if (at < text.length)
				pieces.appendChild(document.createTextNode(text.slice(at)));
			block.replaceChildren(pieces);
			block_start = block_end;
		}
	}

	// Hit n made the current one: its page shown, and the hit scrolled
	// into view.
	async function go_to(n) {
		var mine = found;
		mine.current = n;
		show_count();
		var page = page_of_hit(n);
		var listing = element("listing");
		if (hooks.shown() !== page)
			await hooks.show_page(page);
		if (mine !== found || mine.current !== n || hooks.shown() !== page)
			return false;
		listing.querySelectorAll("mark.current").forEach(function (old) {
			old.className = "";
		});
		var marks = listing.querySelectorAll('mark[data-hit="' + n + '"]');
		marks.forEach(function (marked) {
			marked.className = "current";
		});
		if (marks.length)
			await scroll_to(listing, marks[0]);
		return true;
	}

	// A frame, or a tenth of a second where none comes (a hidden tab).
	function next_frame() {
		return new Promise(function (done) {
			requestAnimationFrame(function () {
				setTimeout(done, 0);
			});
			setTimeout(done, 100);
		});
	}

	// marked scrolled into the middle of the view. Its block of lines is
	// laid out for good first: Firefox and WebKit do not lay out a block
	// that content-visibility skips to scroll to a mark in it. The blocks
	// above it then come into view and take their own heights in place of
	// the estimated ones, so the mark is looked for again a frame later.
	async function scroll_to(listing, marked) {
		listing.querySelectorAll("div.holds-current").forEach(function (block) {
			block.className = "";
		});
		marked.parentNode.className = "holds-current";
		marked.scrollIntoView({block: "center"});
		await next_frame();
		if (marked.isConnected)
			marked.scrollIntoView({block: "center"});
	}

	// query searched in the held text; the first hit shown.
	async function search(query, use_fold, began) {
		var mine = ++generation;
		var hits = hits_of(query, use_fold);
		found = {query: query, fold: use_fold, hits: hits, count: hits.length / 2, current: 0};
		document.body.dataset.hits = found.count;
		document.body.dataset.searchCountMs = (performance.now() - began).toFixed(1);
		if (found.count === 0) {
			mark(element("listing"), hooks.shown());
			show_count();
		} else {
			if (page_of_hit(0) === hooks.shown())
				mark(element("listing"), hooks.shown());
			await go_to(0);
		}
		if (mine !== generation)
			return;
		document.body.dataset.searchMs = (performance.now() - began).toFixed(1);
		set_state("done");
	}

	// The whole collection listed once more, decoded as it comes, then its
	// blocks found; then the query waiting.
	function hold(listing) {
		var decoder = new TextDecoder("shift_jis");
		var pieces = [];
		// The output is decoded while the run waits for the browser's reads,
		// a few milliseconds at a time so that the reads go on: a copy of
		// each piece waits for its turn.
		var queue = [], next_piece = 0;
		var turns = new MessageChannel();
		function decode_queued(until) {
			while (next_piece < queue.length && performance.now() < until) {
				pieces.push(decoder.decode(queue[next_piece], {stream: true}));
				queue[next_piece++] = null;
			}
			if (next_piece === queue.length)
				queue.length = next_piece = 0;
		}
		turns.port1.onmessage = function () {
			decode_queued(performance.now() + 4);
			if (queue.length && pieces !== null)
				turns.port2.postMessage(0);
		};
		element("hit-count").textContent = "Reading the collection for the search\u2026";
		// The records whose texts hold a line feed, by their index in the
		// listing: each text's length as it is decoded on its own, which is
		// how the listing decodes it, since a line end follows every text.
		var known = new Map(), listed = 0;
		var stop = pavend_run.list(listing.files, {
			records: function (file, part, first, count) {
				for (var k = 0; k < count; k++, listed++) {
					var start = pavend_exports.header_size + k * pavend_exports.record_size;
					if (part.subarray(start, start + pavend_exports.record_size).indexOf(10) < 0)
						continue;
					known.set(listed, pavend_exports.row(part, k, 0, "", 0).cells.slice(3).map(function (text) {
						return text.length;
					}));
				}
			},
			output: function (stream, bytes) {
				if (stream !== 1)
					return;
				var copy = new Uint8Array(bytes.length);
				copy.set(bytes);
				if (queue.push(copy) === 1)
					turns.port2.postMessage(0);
			},
			failed: function (text) {
				stop_run = null;
				give_up("the collection could not be read again (" + text + ")");
			},
			done: function (message) {
				stop_run = null;
				if (listing !== hooks.listing())
					return;
				// For the benchmark: the run, and the decoding left after it
				// with the blocks found.
				var listed = performance.now();
				document.body.dataset.searchListingMs = Math.round(listed - waiting.began);
				if ((message.status !== 0 && listing.done.status === 0) ||
				    message.question_count !== listing.index.count)
					return give_up("the collection could not be read again");
				decode_queued(Infinity);
				pieces.push(decoder.decode());
				var text = pieces.join("");
				pieces = null;
				turns.port1.close();
				try {
					var blocks = index_blocks(text, message.question_count, known);
				} catch (e) {
					return give_up(e.message);
				}
				held = {listing: listing, text: text, starts: blocks.starts, lengths: blocks.lengths,
					count: message.question_count, folded: null};
				document.body.dataset.searchIndexMs = Math.round(performance.now() - listed);
				var next = waiting;
				waiting = null;
				search(next.query, next.fold, next.began);
			}
		}, true);
		// Stopped, the run leaves nothing to decode either.
		stop_run = function () {
			stop();
			queue.length = next_piece = 0;
			pieces = null;
			turns.port1.close();
		};
	}

	function give_up(why) {
		waiting = null;
		found = null;
		show_count();
		element("hit-count").textContent = "Not searched: " + why + ".";
		set_state("failed");
	}

	function start() {
		var query = element("search").value.replace(/[\0\n]/g, "");
		var use_fold = element("fold-width").checked;
		var listing = hooks.listing();
		var began = performance.now();
		if (query === "") {
			found = null;
			waiting = null;
			set_state(null);
			show_count();
			unmark(element("listing"));
			return;
		}
		if (!listing || !listing.done) {
			element("hit-count").textContent = listing ? "The search can start once the listing is complete." :
				"Choose a collection first.";
			return;
		}
		set_state("searching");
		if (held && held.listing === listing)
			return search(query, use_fold, began);
		var already = waiting !== null;
		waiting = {query: query, fold: use_fold, began: began};
		if (!already)
			hold(listing);
	}

	// How much the search holds, in bytes: its text two bytes a character
	// (the decoded listing has characters past U+00FF), and its tables.
	function held_bytes() {
		if (!held)
			return 0;
		var bytes = 2 * held.text.length + held.starts.byteLength + held.lengths.byteLength;
		if (held.folded)
			bytes += 2 * held.folded.text.length + held.folded.places.byteLength;
		return bytes;
	}

	// Another collection chosen: the search and its text go.
	function reset() {
		if (stop_run)
			stop_run();
		stop_run = null;
		held = null;
		found = null;
		waiting = null;
		generation++;
		if (hooks) {
			element("search").value = "";
			show_count();
		}
		set_state(null);
	}

	// hooks: {listing() (the collection listed last), shown() (the page
	// shown, -1 for none), show_page(number) (a promise), records_per_page}.
	function setup(given) {
		hooks = given;
		element("search-form").addEventListener("submit", function (event) {
			event.preventDefault();
			start();
		});
		element("fold-width").addEventListener("change", function () {
			if (found)
				start();
		});
		[["next-hit", 1], ["previous-hit", -1]].forEach(function (button) {
			element(button[0]).addEventListener("click", async function () {
				var n = found ? found.current + button[1] : -1;
				if (n < 0 || n >= found.count)
					return;
				set_state("moving");
				if (await go_to(n))
					set_state("done");
			});
		});
		show_count();
	}

	return {setup: setup, reset: reset, mark: mark, held_bytes: held_bytes};
})();

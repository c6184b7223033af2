// SPDX-License-Identifier: ISC
// The bytes of question files, kept as a compressed archive is read. Such
// an archive can only be read from its top, so a file that lies before the
// last one read would cost another pass over everything before it,
// decompressed again. The question files are kept instead, as the index
// pass and any pass after it goes by them, the most wanted first: those
// the listing asks for next. The cache and libarchive's decoders share one
// bound (image_memory.cpp); a decoder's request comes first.
//
// The room is pieces of 64 KiB, so that a file let go leaves no hole; a
// piece let go is given back to the system, and reads as zeros again. The
// files kept are found by their entry's number, and by how much they are
// wanted, each in a few steps however many there are.

#include <archive.h>
#include <archive_entry.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>

#include "image_names.h"
#include "image_reader.h"

static const size_t piece_size = 64 * 1024;
static const size_t most_pieces = 3072;		// 192 MiB: untouched room costs nothing
typedef char Piece[piece_size];
static Piece *pieces;				// mapped once, when first needed
static uint32_t next_piece[most_pieces];	// a file's next piece, or the next free one
static uint32_t free_pieces;			// the first free piece plus one, 0 for none
static size_t free_count, pieces_made;

// A file kept, in the list of those wanted as much (or in the free list).
struct Kept {
	long long number;	// the entry
	long long size;
	uint32_t first;		// its first piece plus one, 0 for none
	int want;
	int before, after;	// in its list, -1 at its ends
};
static const int most_kept = 4096;
static const int read_want = 4 * question_files;	// a file read: the first to go
static Kept kept[most_kept];
static int kept_made, free_kept = -1;
static int wanted_as_much[read_want + 1];		// each list's first plus one, 0 for none
static int kept_slots[2 * most_kept];			// by number: kept's place plus one, 0 free
static long long reading = -1;	// the file being read, which stays
// The piece that the last read of a file ended in, so that a file read on
// costs no walk along its pieces.
static long long last_number = -1, last_at;
static uint32_t last_piece;

int asked_place;

static size_t home_of(long long number)
{
	return (size_t)((unsigned long long)number * 0x9e3779b97f4a7c15ull >> 51);	// 13 bits
}

static int *slot_of(long long number)
{
	const size_t mask = sizeof kept_slots / sizeof kept_slots[0] - 1;
	size_t at = home_of(number);

	while (kept_slots[at] != 0 && kept[kept_slots[at] - 1].number != number)
		at = (at + 1) & mask;
	return &kept_slots[at];
}

// Takes number's slot out, moving back the slots after it that would no
// longer be found past the gap.
static void unslot(long long number)
{
	const size_t mask = sizeof kept_slots / sizeof kept_slots[0] - 1;
	size_t gap = (size_t)(slot_of(number) - kept_slots), at = gap;

	for (;;) {
		at = (at + 1) & mask;
		if (kept_slots[at] == 0)
			break;
		size_t home = home_of(kept[kept_slots[at] - 1].number);

		if (((at - home) & mask) >= ((at - gap) & mask)) {
			kept_slots[gap] = kept_slots[at];
			gap = at;
		}
	}
	kept_slots[gap] = 0;
}

static void link_in(int i, int want)
{
	kept[i].want = want;
	kept[i].before = -1;
	kept[i].after = wanted_as_much[want] - 1;
	if (kept[i].after >= 0)
		kept[kept[i].after].before = i;
	wanted_as_much[want] = i + 1;
}

static void link_out(int i)
{
	if (kept[i].before >= 0)
		kept[kept[i].before].after = kept[i].after;
	else
		wanted_as_much[kept[i].want] = kept[i].after + 1;
	if (kept[i].after >= 0)
		kept[kept[i].after].before = kept[i].before;
}

static void let_pieces_go(uint32_t first)
{
	while (first != 0) {
		uint32_t piece = first - 1;

		first = next_piece[piece];
		madvise(pieces[piece], piece_size, MADV_DONTNEED);
		next_piece[piece] = free_pieces;
		free_pieces = piece + 1;
		free_count++;
	}
}

static void let_go(int i)
{
	if (kept[i].number == last_number)
		last_number = -1;
	let_pieces_go(kept[i].first);
	unslot(kept[i].number);
	link_out(i);
	kept[i].after = free_kept;
	free_kept = i;
}

void forget_cache()
{
	for (int want = 0; want <= read_want; want++)
		while (wanted_as_much[want] != 0)
			let_go(wanted_as_much[want] - 1);
	reading = -1;
}

size_t cache_held()
{
	return (pieces_made - free_count) * piece_size;
}

static int find(long long number)
{
	int slot = *slot_of(number);

	return slot - 1;
}

int cache_has(long long number)
{
	return find(number) >= 0;
}

void cache_forget(long long number)
{
	int i = find(number);

	if (i >= 0 && number != reading)
		let_go(i);
}

// A file kept that is wanted less than want, the least wanted; -1 for none.
static int least_wanted(int want)
{
	for (int less = read_want; less > want; less--)
		for (int i = wanted_as_much[less] - 1; i >= 0; i = kept[i].after)
			if (kept[i].number != reading)
				return i;
	return -1;
}

size_t cache_release(size_t bytes)
{
	size_t freed = 0;
	int i;

	while (freed < bytes && (i = least_wanted(-1)) >= 0) {
		freed += (size_t)(kept[i].size + (long long)piece_size - 1) / piece_size * piece_size;
		let_go(i);
	}
	return freed;
}

// A piece for a file: free, or never used yet.
static uint32_t take_piece()
{
	uint32_t piece;

	if (free_pieces != 0) {
		piece = free_pieces - 1;
		free_pieces = next_piece[piece];
		free_count--;
	} else {
		piece = (uint32_t)pieces_made++;
	}
	next_piece[piece] = 0;
	return piece;
}

// Room for count pieces and a file more, made from files wanted less than want.
static int make_room(size_t count, int want)
{
	for (;;) {
		size_t have = free_count + (most_pieces - pieces_made);

		if (have >= count && image_memory_room(count * piece_size) &&
		    (free_kept >= 0 || kept_made < most_kept))
			return 1;
		int i = least_wanted(want);

		if (i < 0)
			return 0;
		let_go(i);
	}
}

// Copies the entry's bytes into the pieces from first on; 0 when they are
// more than its size said, come out of order, or fail, which the stream
// will tell when the file is read.
static int copy_in(uint32_t first, long long size)
{
	const void *bytes;
	size_t length;
	la_int64_t offset;
	long long done = 0;
	uint32_t piece = first - 1;
	long long piece_at = 0;		// the offset in the file of piece's first byte
	int result;

	while ((result = archive_read_data_block(reader, &bytes, &length, &offset)) == ARCHIVE_OK) {
		const char *from = (const char *)bytes;

		if (offset < done || offset > size || length > (size_t)(size - offset))
			return 0;
		// A sparse file's gap stays zeros.
		while (length > 0) {
			while (offset >= piece_at + (long long)piece_size) {
				piece = next_piece[piece] - 1;
				piece_at += (long long)piece_size;
			}
			size_t in_piece = (size_t)(offset - piece_at);
			size_t step = piece_size - in_piece < length ? piece_size - in_piece : length;

			memcpy(pieces[piece] + in_piece, from, step);
			from += step;
			length -= step;
			offset += (la_int64_t)step;
		}
		done = offset;
	}
	return result == ARCHIVE_EOF;
}

int cache_entry(struct archive_entry *entry, long long number, int want)
{
	long long size = archive_entry_size(entry);
	size_t count;
	uint32_t first = 0, turned = 0;
	int i;

	reading = -1;	// the reader moves: no file is read from here
	if ((reader_seeks() && !reader_inflates()) || !archive_entry_size_is_set(entry) || size < 0 ||
	    cache_has(number) || want >= read_want)
		return 0;	// read again from its headers on, at no cost: nothing to keep
	if ((unsigned long long)size > most_pieces * piece_size)
		return 0;
	if (pieces == NULL) {
		void *room = mmap(NULL, most_pieces * piece_size, PROT_READ | PROT_WRITE,
				  MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);

		if (room == MAP_FAILED)
			return 0;
		pieces = (Piece *)room;
	}
	count = (size_t)((size + (long long)piece_size - 1) / (long long)piece_size);
	if (!make_room(count, want))
		return 0;
	// Taken, then turned round, so that they follow the file.
	for (size_t n = 0; n < count; n++) {
		uint32_t piece = take_piece();

		next_piece[piece] = first;
		first = piece + 1;
	}
	while (first != 0) {
		uint32_t piece = first - 1;

		first = next_piece[piece];
		next_piece[piece] = turned;
		turned = piece + 1;
	}
	if (count != 0 && !copy_in(turned, size)) {
		let_pieces_go(turned);
		return 0;
	}
	// A decoder's request while the bytes came may have let files go, but
	// never this one's place.
	if (free_kept >= 0) {
		i = free_kept;
		free_kept = kept[i].after;
	} else if (kept_made < most_kept) {
		i = kept_made++;
	} else {
		let_pieces_go(turned);
		return 0;
	}
	kept[i].number = number;
	kept[i].size = size;
	kept[i].first = turned;
	link_in(i, want);
	*slot_of(number) = i + 1;
	return 1;
}

const char *cached_bytes(long long number, long long at, size_t *size)
{
	int i = find(number);
	uint32_t piece;
	long long piece_at;

	*size = 0;
	if (i < 0 || at < 0 || at >= kept[i].size)
		return NULL;
	reading = number;
	if (last_number == number && at >= last_at) {
		piece = last_piece;
		piece_at = last_at;
	} else {
		piece = kept[i].first;
		piece_at = 0;
	}
	while (at >= piece_at + (long long)piece_size) {
		piece = next_piece[piece - 1];
		piece_at += (long long)piece_size;
	}
	last_number = number;
	last_piece = piece;
	last_at = piece_at;
	// Read: the least wanted, once another file is read.
	if (kept[i].want != read_want) {
		link_out(i);
		link_in(i, read_want);
	}
	*size = (size_t)(kept[i].size - at < (long long)piece_size - (at - piece_at)
				 ? kept[i].size - at : (long long)piece_size - (at - piece_at));
	return pieces[piece - 1] + (at - piece_at);
}

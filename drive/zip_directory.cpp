// SPDX-License-Identifier: ISC
// The central directory, read a window at a time: one read brings a few
// thousand entries, and a directory that fits the window whole (any
// collection's own) is read once a run, however often it is listed.

#include <string.h>

#include "drive_text.h"
#include "zip_reader.h"

enum {
	central_size = 46,		// a central header without its name, extra and comment
	longest_entry = central_size + 2 * 65535,	// what must be in hand at once
};

// Room for the longest name and extra field together, and many entries more.
static unsigned char window[256 * 1024];
static long long window_at = -1;	// the image's offset of its first byte
static size_t window_held;
static unsigned long window_opened;	// the archive it holds bytes of

static void damaged_at(Drive *drive, const char *what, long long at)
{
	DriveLine line;

	line_start(&line);
	line_text(&line, what);
	line_number(&line, at);
	drive_damage(drive, line.text);
}

// length bytes of the directory at at, or NULL after a line.
static const unsigned char *directory_bytes(Drive *drive, long long at, size_t length)
{
	long long left = zip.directory_end - at;

	if (window_opened == zip.opened && at >= window_at && at + (long long)length <= window_at + (long long)window_held)
		return window + (at - window_at);
	if (left < (long long)length) {
		damaged_at(drive, "damaged: its central directory is cut short in the entry at byte ", at);
		return NULL;
	}
	window_opened = 0;
	window_held = left < (long long)sizeof window ? (size_t)left : sizeof window;
	drive->source->span_end = zip.directory_end;
	int read = read_at(drive, at, window, window_held);

	drive->source->span_end = 0;
	if (!read)
		return NULL;
	window_opened = zip.opened;
	window_at = at;
	return window;
}

void zip64_values(const unsigned char *extra, size_t length, long long *size, long long *compressed,
		  long long *local)
{
	long long *values[3] = {size, compressed, local};
	size_t at = 0;

	while (at + 4 <= length) {
		size_t data = zip_half(extra + at + 2), used = 0;

		if (at + 4 + data > length)
			return;
		if (zip_half(extra + at) != 0x0001) {
			at += 4 + data;
			continue;
		}
		// A value for each saturated field, in this order.
		for (long long *value : values)
			if (value != NULL && *value == 0xFFFFFFFFll && used + 8 <= data) {
				unsigned long long wide = zip_wide(extra + at + 4 + used);

				*value = wide < 0x7FFFFFFFFFFFFFFFull ? (long long)wide : 0x7FFFFFFFFFFFFFFFll;
				used += 8;
			}
		return;
	}
}

int zip_entry_at(Drive *drive, long long at, ZipEntry *entry)
{
	const unsigned char *header = directory_bytes(drive, at, central_size);
	size_t name_length, extra_length;

	if (header == NULL)
		return 0;
	if (memcmp(header, "PK\1\2", 4) != 0) {
		damaged_at(drive, "damaged: its central directory breaks off at byte ", at);
		return 0;
	}
	name_length = zip_half(header + 28);
	extra_length = zip_half(header + 30);
	entry->at = at;
	entry->next = at + central_size + (long long)(name_length + extra_length + zip_half(header + 32));
	if (entry->next > zip.directory_end) {
		damaged_at(drive, "damaged: its central directory is cut short in the entry at byte ", at);
		return 0;
	}
	if ((header = directory_bytes(drive, at, central_size + name_length + extra_length)) == NULL)
		return 0;
	entry->name = (const char *)header + central_size;
	entry->name_length = name_length;
	entry->system = header[5];
	entry->flags = zip_half(header + 8);
	entry->method = zip_half(header + 10);
	entry->crc = zip_word(header + 16);
	entry->compressed = (long long)zip_word(header + 20);
	entry->size = (long long)zip_word(header + 24);
	entry->attributes = zip_word(header + 38);
	entry->local = (long long)zip_word(header + 42);
	zip64_values(header + central_size + name_length, extra_length, &entry->size, &entry->compressed,
		     &entry->local);
	entry->local += zip.shift;
	return 1;
}

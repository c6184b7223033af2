// SPDX-License-Identifier: ISC
// Zip archives as drives: the end record, searched for from the image's end
// backwards, and the zip64 end record that a large archive adds before it;
// together they say where the central directory lies. A self-extracting
// archive (a program before the archive proper) records offsets that are
// short by the program's length, which the end record's own place shows.

#include <string.h>

#include "zip.h"
#include "zip_reader.h"

ZipArchive zip;

enum {
	end_size = 22,			// the end record without its comment
	end_search = end_size + 65535,	// and with the longest comment
	locator_size = 20,		// the zip64 end locator, just before it
	zip64_end_size = 56,		// the zip64 end record without extensible data
};

static const DriveKind zip_kind = {"zip archive", zip_list, zip_open_file, zip_read, zip_close, 1, NULL};

// The image's last bytes: the end record, and room before it for the zip64
// locator and record, which always lie inside when the image is longer.
static unsigned char tail[end_search + locator_size + zip64_end_size];
static long long tail_at;
static size_t tail_length;

// Whether the image begins as a zip does, with a local header; -1 when it
// could not be read.
static int local_header_first(Drive *drive)
{
	unsigned char start[4];

	if (drive->source->size < 4)
		return 0;
	if (tail_at != 0 && !read_at(drive, 0, start, sizeof start))
		return -1;
	return memcmp(tail_at != 0 ? start : tail, "PK\3\4", 4) == 0;
}

// Finds the end record: 1 with *end its offset, 0 when there is none, -1
// when the image could not be read. Of several, the one whose comment ends
// where the image does (a comment may hold the signature too); else the
// last, but only in an image that begins as a zip: bytes after an end
// record are more often another archive's, holding a zip, than junk.
static int find_end(Drive *drive, long long *end)
{
	long long size = drive->source->size;
	size_t lowest, at;
	long long found = -1;
	int exact = 0;

	tail_length = size < (long long)sizeof tail ? (size_t)size : sizeof tail;
	tail_at = size - (long long)tail_length;
	if (tail_length < end_size)
		return 0;
	if (!read_at(drive, tail_at, tail, tail_length))
		return -1;
	lowest = tail_length > end_search ? tail_length - end_search : 0;
	for (at = tail_length - end_size + 1; at-- > lowest && !exact;) {
		size_t reach = at + end_size + zip_half(tail + at + 20);

		if (memcmp(tail + at, "PK\5\6", 4) != 0 || reach > tail_length || (found >= 0 && reach != tail_length))
			continue;
		found = (long long)at;
		exact = reach == tail_length;
	}
	if (found >= 0 && !exact && (exact = local_header_first(drive)) <= 0)
		return exact;
	if (found < 0)
		return 0;
	*end = tail_at + found;
	return 1;
}

int zip_archive(Drive *drive)
{
	long long end;
	int found = find_end(drive, &end);

	if (found != 0)
		return found;
	// Local headers with no end after them: a zip cut short, not a foreign file.
	if ((found = local_header_first(drive)) <= 0)
		return found;
	drive_damage(drive, "Truncated ZIP file: no end of central directory record");
	return -1;
}

// Whether the image holds signature at offset; -1 when it could not be read.
static int signature_at(Drive *drive, long long offset, const char *signature)
{
	unsigned char bytes[4];

	if (offset < 0 || offset > drive->source->size - 4)
		return 0;
	if (offset >= tail_at && offset + 4 <= tail_at + (long long)tail_length)
		return memcmp(tail + (offset - tail_at), signature, 4) == 0;
	if (!read_at(drive, offset, bytes, sizeof bytes))
		return -1;
	return memcmp(bytes, signature, 4) == 0;
}

// The zip64 end record that the locator before the end record points at,
// read into record: its offset, or -1 after a line.
static long long zip64_end(Drive *drive, long long end, unsigned char *record)
{
	const unsigned char *locator = tail + (end - locator_size - tail_at);
	long long at = end - locator_size - zip64_end_size;
	unsigned long long recorded = zip_wide(locator + 8);

	// Just before the locator, unless it carries extensible data; then
	// where the locator says, as written (no prefix before the archive).
	if (memcmp(tail + (at - tail_at), "PK\6\6", 4) == 0) {
		memcpy(record, tail + (at - tail_at), zip64_end_size);
		return at;
	}
	if (recorded < (unsigned long long)at && !read_at(drive, (long long)recorded, record, zip64_end_size))
		return -1;
	if (recorded >= (unsigned long long)at || memcmp(record, "PK\6\6", 4) != 0) {
		drive_damage(drive, "damaged: its zip64 end locator points at no zip64 end record");
		return -1;
	}
	return (long long)recorded;
}

// Where the central directory lies: it ends where the end records begin,
// and begins its size before that; its recorded offset is then shift short.
static int place_directory(Drive *drive, long long limit, unsigned long long size,
			   unsigned long long offset)
{
	long long start;
	int there = 1;

	if (size > (unsigned long long)limit || offset > (unsigned long long)(limit - (long long)size)) {
		drive_damage(drive, "damaged: its end record points outside the archive");
		return -1;
	}
	start = limit - (long long)size;
	zip.shift = start - (long long)offset;
	if (size != 0 && (there = signature_at(drive, start, "PK\1\2")) == 0 && zip.shift != 0) {
		// Something between the directory and its end: the offset is right.
		zip.shift = 0;
		start = (long long)offset;
		there = signature_at(drive, start, "PK\1\2");
	}
	if (there < 0)
		return -1;
	if (there == 0) {
		drive_damage(drive, "damaged: no central directory where its end record points");
		return -1;
	}
	zip.directory = start;
	zip.directory_end = start + (long long)size;
	return 0;
}

int zip_open(Drive *drive)
{
	unsigned char zip64[zip64_end_size];
	const unsigned char *record;
	unsigned long long size, offset;
	long long end, limit;
	unsigned long disk, directory_disk;
	int found = find_end(drive, &end);

	zip.opened++;	// nothing kept of an archive before
	if (found <= 0) {
		if (found == 0)
			drive_damage(drive, "Truncated ZIP file: no end of central directory record");
		return -1;
	}
	record = tail + (end - tail_at);
	disk = zip_half(record + 4);
	directory_disk = zip_half(record + 6);
	zip.entries = zip_half(record + 10);
	zip.wide_count = 0;
	size = zip_word(record + 12);
	offset = zip_word(record + 16);
	limit = end;
	if (end >= locator_size + zip64_end_size && memcmp(record - locator_size, "PK\6\7", 4) == 0) {
		if ((limit = zip64_end(drive, end, zip64)) < 0)
			return -1;
		disk = zip_word(zip64 + 16);
		directory_disk = zip_word(zip64 + 20);
		zip.entries = (long long)(zip_wide(zip64 + 32) & 0x7FFFFFFFFFFFFFFFull);
		zip.wide_count = 1;
		size = zip_wide(zip64 + 40);
		offset = zip_wide(zip64 + 48);
	}
	if (disk != 0 || directory_disk != 0) {
		drive_damage(drive, "is one part of a split archive, which is not read here");
		return -1;
	}
	if (place_directory(drive, limit, size, offset) != 0)
		return -1;
	drive->kind = &zip_kind;
	drive->root = 1;
	return 0;
}

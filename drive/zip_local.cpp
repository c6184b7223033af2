// SPDX-License-Identifier: ISC
// An entry's local header and its bytes: where they begin, checked against
// the central directory, and read as they are stored or inflated by the
// byte source.

#include <errno.h>
#include <string.h>

#include "drive_text.h"
#include "zip_reader.h"

// Turns a central directory entry into readable bytes. zip_local_header must succeed first: it
// refuses what cannot be read and sets bytes->data, from which zip_take then serves a position, by
// a plain read or by repeated inflate calls. Header faults are put into words here, while zip_take
// returns just an error code for its caller to word.
enum { local_size = 30 };

static DriveLine line;
// Separate from line because zip_report_entry restarts line before copying what, which is often
// why.text.
static DriveLine why;
// A 16-bit length is at most 65535, so the read below needs no bound check.
static unsigned char extra[65536];	// a local header's extra fields

void zip_report_entry(Drive *drive, const DriveLine *path, const char *what, int once)
{
	// Nothing is said while bytes are pending, since the walk will come here again.
	if (drive->pending || (once && drive->reported))
		return;
	line_start(&line);
	line_bytes(&line, path->text, path->length);
	line_text(&line, ": ");
	line_text(&line, what);
	drive->reports->report_message(drive->shown, line.text);
	if (once)
		drive->reported = 1;
}

static void report_number(Drive *drive, const DriveLine *path, const char *what, long long number)
{
	line_start(&why);
	line_text(&why, what);
	line_number(&why, number);
	zip_report_entry(drive, path, why.text, 0);
}

// Whether the local header's sizes are the central directory's; else its line.
static int same_sizes(Drive *drive, const ZipBytes *bytes, const DriveLine *path, const unsigned char *header)
{
	long long compressed = (long long)zip_word(header + 18), size = (long long)zip_word(header + 22);
	size_t extra_length = zip_half(header + 28);
	int sizes_differ;

	if (compressed == 0xFFFFFFFFll || size == 0xFFFFFFFFll) {
		if (!read_at(drive, bytes->local + local_size + zip_half(header + 26), extra, extra_length))
			return 0;
		// NULL: only the two sizes are compared, so no offset is asked for.
		zip64_values(extra, extra_length, &size, &compressed, NULL);
	}
	if (size == bytes->size && compressed == bytes->compressed)
		return 1;
	// When both sizes differ, the uncompressed one is named.
	sizes_differ = size != bytes->size;
	// In the words bsdtar gives it.
	line_start(&why);
	line_text(&why, sizes_differ ? "Inconsistent uncompressed size: " : "Inconsistent compressed size: ");
	line_number(&why, sizes_differ ? bytes->size : bytes->compressed);
	line_text(&why, " in central directory, ");
	line_number(&why, sizes_differ ? size : compressed);
	line_text(&why, " in local header");
	zip_report_entry(drive, path, why.text, 0);
	return 0;
}

int zip_local_header(Drive *drive, ZipBytes *bytes, const DriveLine *path)
{
	unsigned char header[local_size];

	if (bytes->flags & zip_encrypted) {
		zip_report_entry(drive, path, "is encrypted, which is not read here", 1);
		return -1;
	}
	if (bytes->method != zip_stored && (bytes->method != zip_deflated || drive->source->inflate == NULL)) {
		line_start(&why);
		line_text(&why, "is compressed by method ");
		line_number(&why, bytes->method);
		line_text(&why, ", which is not read here");
		zip_report_entry(drive, path, why.text, 1);
		return -1;
	}
	if (!read_at(drive, bytes->local, header, sizeof header))
		return -1;
	if (memcmp(header, "PK\3\4", 4) != 0) {
		report_number(drive, path, "damaged: no local header at byte ", bytes->local);
		return -1;
	}
	// Sizes after the bytes, in a data descriptor: the central ones stand.
	if (!((bytes->flags | zip_half(header + 6)) & zip_descriptor) && !same_sizes(drive, bytes, path, header))
		return -1;
	// The lengths come from the local header, as its extra field may differ from the central one:
	// local 1000, name 12 and extra 28 give 1000 + 30 + 12 + 28 = 1070.
	bytes->data = bytes->local + local_size + zip_half(header + 26) + zip_half(header + 28);
	// Subtracting avoids overflow, as a zip64 compressed size can reach the largest long long.
	if (bytes->compressed > drive->source->size - bytes->data) {
		report_number(drive, path, "damaged: its bytes run past the archive's end, at byte ",
			      drive->source->size);
		return -1;
	}
	if (bytes->method == zip_stored && bytes->compressed != bytes->size) {
		zip_report_entry(drive, path, "damaged: it is stored, but its sizes differ", 0);
		return -1;
	}
	return 0;
}

size_t zip_take(Drive *drive, const ZipBytes *bytes, long long position, char *to, size_t length, int *error)
{
	size_t got = 0;

	*error = 0;
	// Stored bytes come whole or not at all; the caller keeps position + length within the size.
	if (bytes->method == zip_stored) {
		if (read_at(drive, bytes->data + position, to, length))
			return length;
		*error = -1;
		return 0;
	}
	while (got < length) {
		long step = drive->source->inflate(drive->source, bytes->data, bytes->compressed, position + (long long)got,
						   to + got, length - got, error);

		if (step <= 0) {
			if (step < 0 && *error == source_pending)
				drive->pending = 1;
			// Both cases become -1, which tells callers to add no line of their own.
			if (step < 0 && (*error == source_pending || *error == 0))
				*error = -1;
			break;
		}
		got += (size_t)step;
	}
	return got;
}

// SPDX-License-Identifier: ISC
// A file of a zip drive, and a link's target: the entry's bytes, each
// handed out into the CRC-32, which is compared once the last one has. A
// deflated entry is asked for one byte more than its declared size, never
// further, so that an entry that inflates without end costs what it
// declares.

#include <errno.h>
#include <string.h>

#include "crc32.h"
#include "drive_text.h"
#include "zip_reader.h"

// The file open now, and how far its bytes are taken and in file->crc.
static ZipBytes file_bytes;
static long long taken;
static int end_checked;

static DriveLine cause;		// what file->cause points at
static char skipped[4096];

static void line_hex(DriveLine *to, unsigned long value)
{
	char digits[10] = {'0', 'x'};

	for (int i = 0; i < 8; i++)
		digits[2 + i] = "0123456789abcdef"[value >> (28 - 4 * i) & 0xF];
	line_bytes(to, digits, sizeof digits);
}

// The cause of a failure in words, where errno would not say it.
static void fail(DriveFile *file, int error)
{
	file->error = error == EINVAL ? EIO : error;
	if (error == EINVAL) {
		line_start(&cause);
		line_text(&cause, "damaged: its deflated bytes do not inflate");
		file->cause = cause.text;
	}
	// The drive's own line is out, or the page reads the bytes and walks
	// again: nothing for the lister to tell.
	file->told = error == -1;
}

static void fail_with(DriveFile *file, const char *what, long long count)
{
	line_start(&cause);
	line_text(&cause, what);
	line_number(&cause, count);
	line_text(&cause, " bytes");
	file->error = EIO;
	file->cause = cause.text;
}

// After the last byte: nothing more to inflate, and the CRC-32 the same.
static void check_end(Drive *drive, DriveFile *file)
{
	char more;
	int error = 0;

	end_checked = 1;
	if (file_bytes.method == zip_deflated && zip_take(drive, &file_bytes, file_bytes.size, &more, 1, &error) != 0) {
		fail_with(file, "inflates past its declared size of ", file_bytes.size);
		return;
	}
	if (error != 0) {
		fail(file, error);
		return;
	}
	if ((file->crc & 0xFFFFFFFFul) != file_bytes.crc) {
		line_start(&cause);
		line_text(&cause, "bad CRC ");
		line_hex(&cause, file->crc);
		line_text(&cause, ", should be ");
		line_hex(&cause, file_bytes.crc);
		file->error = EIO;
		file->cause = cause.text;
	}
}

int zip_open_file(Drive *drive, DriveFile *file)
{
	const long long *place = file->entry.place;
	DriveLine path;

	file_bytes.local = place[0];
	file_bytes.compressed = place[1];
	file_bytes.size = file->entry.size;
	file_bytes.crc = (unsigned long)(place[2] & 0xFFFFFFFFll);
	file_bytes.method = (unsigned)(place[2] >> 32 & 0xFFFF);
	file_bytes.flags = (unsigned)(place[2] >> 48 & 0xFFFF);
	taken = 0;
	end_checked = 0;
	line_start(&path);
	line_text(&path, drive->path);
	if (zip_local_header(drive, &file_bytes, &path) != 0)
		return -1;
	file->stored_at = file_bytes.data;
	file->stored_length = file_bytes.compressed;
	file->inflated = file_bytes.method == zip_deflated;
	return 0;
}

// Brings the bytes taken up to file->at, where something moved it.
static int catch_up(Drive *drive, DriveFile *file)
{
	if (file->at > file_bytes.size)
		file->at = file_bytes.size;
	if (file->at < taken) {
		taken = 0;
		file->crc = 0;
	}
	while (taken < file->at) {
		long long left = file->at - taken;
		size_t want = left < (long long)sizeof skipped ? (size_t)left : sizeof skipped;
		int error;
		size_t got = zip_take(drive, &file_bytes, taken, skipped, want, &error);

		file->crc = crc32_update(file->crc, skipped, got);
		taken += (long long)got;
		if (error != 0) {
			fail(file, error);
			return 0;
		}
		if (got < want) {
			fail_with(file, "inflates to fewer bytes than its declared ", file_bytes.size);
			return 0;
		}
	}
	return 1;
}

size_t zip_read(Drive *drive, DriveFile *file, char *buffer, size_t size)
{
	long long left;
	size_t want, got;
	int error;

	if (file->error != 0 || (file->at != taken && !catch_up(drive, file)))
		return 0;
	if (file->at == file_bytes.size) {
		if (!end_checked)
			check_end(drive, file);
		return 0;
	}
	left = file_bytes.size - file->at;
	want = left < (long long)size ? (size_t)left : size;
	got = zip_take(drive, &file_bytes, file->at, buffer, want, &error);
	file->crc = crc32_update(file->crc, buffer, got);
	file->at += (long long)got;
	taken = file->at;
	if (error != 0)
		fail(file, error);
	else if (got < want)
		fail_with(file, "inflates to fewer bytes than its declared ", file_bytes.size);
	else if (file->at == file_bytes.size)
		check_end(drive, file);
	return got;
}

void zip_close(Drive *, DriveFile *)
{
	memset(&file_bytes, 0, sizeof file_bytes);
	taken = 0;
	end_checked = 0;
}

int zip_link_target(Drive *drive, const ZipEntry *entry, const DriveLine *link, char *target, size_t room,
		    size_t *length)
{
	ZipBytes bytes = {entry->local, 0, entry->compressed, entry->size, entry->crc, entry->method, entry->flags};
	DriveLine why;
	unsigned long crc;
	size_t got;
	int error;

	*length = 0;
	if (entry->size >= (long long)room)
		return 0;	// longer than a path: it names nothing
	if (zip_local_header(drive, &bytes, link) != 0)
		return drive->broken || drive->pending ? -1 : 0;
	// One byte more than it declares, to see that it ends there.
	got = zip_take(drive, &bytes, 0, target, (size_t)bytes.size + (bytes.method == zip_deflated), &error);
	if (error == -1)
		return -1;
	crc = crc32_update(0, target, got);
	line_start(&why);
	if (error != 0) {
		line_text(&why, error == EINVAL ? "damaged: its deflated bytes do not inflate" : strerror(error));
	} else if (got != (size_t)bytes.size) {
		line_text(&why, "inflates to other than its declared size of ");
		line_number(&why, bytes.size);
		line_text(&why, " bytes");
	} else if (crc != bytes.crc) {
		line_text(&why, "bad CRC ");
		line_hex(&why, crc);
		line_text(&why, ", should be ");
		line_hex(&why, bytes.crc);
	}
	if (why.length != 0) {
		zip_report_entry(drive, link, why.text, 0);
		return 0;
	}
	*length = got;
	return 1;
}

// SPDX-License-Identifier: ISC
// The page's drive: a folder whose entries the JavaScript host gives (the
// files picked or dropped, a folder under node), or a disc image or zip
// archive whose bytes it gives. The host answers from what it holds; what
// it does not hold yet unwinds the walk (drive->pending), and the host reads
// it and runs the module again, so that the module never waits.

#include <errno.h>
#include <string.h>

#include "drive_text.h"
#include "host_calls.h"
#include "iso9660.h"
#include "page_drive.h"
#include "pavend.h"
#include "disk_image.h"
#include "zip.h"

static Drive drive;
static ByteSource source;
static char shown[1024];
static char letter_taken;	// the letter asked for first; 0 before
static int host_kind;
static int image_format;
static const DriveReports reports = {report_error, report_message};

// The entries of one folder as the host writes them, a batch at a time.
static unsigned char entries[16 * 1024];
enum { entry_head = 7 };

static unsigned long little_word(const unsigned char *bytes)
{
	return (unsigned long)bytes[0] | (unsigned long)bytes[1] << 8 | (unsigned long)bytes[2] << 16 |
	       (unsigned long)bytes[3] << 24;
}

static void folder_unreadable(Drive *d)
{
	DriveLine line;

	line_start(&line);
	line_text(&line, d->shown);
	if (d->path[0] != '\0') {
		line_text(&line, "/");
		line_text(&line, d->path);
	}
	d->reports->report_error(line.text, EIO);
	d->broken = 1;
}

// The host's folder at drive->path, every entry of it: the walk chooses.
static int list_folder(Drive *d, unsigned long long, const char *, size_t, DriveEntryCall each, void *context)
{
	for (unsigned first = 0;;) {
		int count = host_list(d->path, strlen(d->path), first, entries, sizeof entries);
		const unsigned char *at = entries;

		if (count == -1) {
			d->pending = 1;
			return 0;
		}
		if (count < 0) {
			folder_unreadable(d);
			return -1;
		}
		if (count == 0)
			return 0;
		for (int i = 0; i < count; i++) {
			DriveEntry entry;

			memset(&entry, 0, sizeof entry);
			entry.kind = at[0] <= entry_other ? (DriveEntryKind)at[0] : entry_other;
			entry.name_length = (size_t)at[1] | (size_t)at[2] << 8;
			entry.node = little_word(at + 3);
			entry.name = (const char *)at + entry_head;
			if (at + entry_head + entry.name_length > entries + sizeof entries)
				return 0;	// the host broke its own layout
			if (each(context, &entry))
				return 0;
			at += entry_head + entry.name_length;
		}
		first += (unsigned)count;
	}
}

// Its files are never opened here: the host reads them by the id it gave.
static const DriveKind folder_kind = {"folder", list_folder, NULL, NULL, NULL, 0, NULL};

long page_read(ByteSource *source, long long offset, void *buffer, size_t length, int *error)
{
	// Inside a directory or a central directory, the host reads all of it
	// at once: the walk goes over it for every name it looks up.
	return host_read_image((double)offset, buffer, length, (double)source->span_end, error);
}

long page_inflate(ByteSource *, long long start, long long compressed, long long position, void *buffer,
		  size_t length, int *error)
{
	return host_inflate((double)start, (double)compressed, (double)position, buffer, length, error);
}

// Chooses the image's kind by what it holds. Each failure has its line,
// unless the bytes are still to come.
static void open_image(Drive *d)
{
	int found = iso_image(d);

	if (found == 1 && iso_open(d) == 0)
		image_format = page_iso;
	if (found != 0)
		return;
	found = zip_archive(d);
	if (found == 1 && zip_open(d) == 0)
		image_format = page_zip;
	if (found != 0)
		return;
	found = disk_image(d);
	if (found == 1 && disk_open(d) == 0)
		image_format = page_disk;
	if (found == 0)
		drive_damage(d, "not an ISO 9660 image, a disk image or a zip archive");
}

Drive *page_drive(char letter)
{
	double size = 0;

	if (letter_taken != 0)
		return letter == letter_taken && host_kind != host_no_drive ? &drive : NULL;
	letter_taken = letter;
	host_kind = host_drive((unsigned char)letter, shown, sizeof shown, &size);
	if (host_kind == host_no_drive)
		return NULL;
	drive.kind = host_kind == host_folder ? &folder_kind : NULL;
	drive.shown = shown;
	drive.reports = &reports;
	drive.root = 0;
	drive.source = NULL;
	drive_begin(&drive);
	if (host_kind == host_folder)
		return &drive;
	source.read = page_read;
	source.inflate = page_inflate;
	source.size = (long long)size;
	drive.source = &source;
	open_image(&drive);
	// No kind to walk by: nothing is found on it.
	if (drive.kind == NULL && !drive.pending)
		drive.broken = 1;
	return &drive;
}

int page_image_format()
{
	return image_format;
}

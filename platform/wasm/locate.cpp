// SPDX-License-Identifier: ISC
// A locating run: main visits the question files as always, and each one
// that the walk finds on the page's drive is told to the host with where
// its bytes are, and not listed. The host then lists those places, by
// runs of their own that open each file by its path (run.js, node_run.js).

#include <string.h>

#include "drive_text.h"
#include "host_calls.h"
#include "locate.h"
#include "page_drive.h"
#include "pavend.h"

int locating;
static int located_count;
static int waited;
static LocatedRecord record;

extern "C" __attribute__((export_name("locate"))) void locate()
{
	locating = 1;
}

// A file's runs are held by the page until it is listed: past this many (a
// file of 512 MB in clusters of 512 bytes, none beside the next) it says so.
enum { most_runs = 1 << 20 };
static long runs_told;

static int tell_run(void *, long long at, long long length)
{
	if (runs_told == most_runs)
		return 1;
	runs_told++;
	host_located_run((double)at, (double)length);
	return 0;
}

// Opens what the walk found, so that its reader checks it as it would for a
// listing, and tells the runs of the image that its bytes lie in; it is
// then let go: its bytes are read by the host.
static void locate_in_image(const char *path, Drive *drive, const DriveEntry *found)
{
	DriveFile file;
	size_t length = strlen(drive->path);
	int runs;

	if (drive_open(drive, found, &file) != 0)
		return;
	runs_told = 0;
	runs = drive_runs(drive, &file, tell_run, NULL);
	if (drive->kind->close != NULL)
		drive->kind->close(drive, &file);
	if (runs == drive_failed || length >= sizeof record.path)
		return;
	memcpy(record.place, found->place, sizeof record.place);
	record.size = found->size;
	record.data = file.stored_at;
	record.deflated = file.inflated;
	if (runs == drive_stopped) {
		DriveLine line;

		line_start(&line);
		line_text(&line, drive->path);
		line_text(&line, ": its bytes lie in more than 1,048,576 pieces of the image, more than the page reads;"
				 " pavend on a computer lists it");
		drive->reports->report_message(drive->shown, line.text);
		return;
	}
	// A file whose runs stop short gives the bytes before the cut; its
	// check then tells why, as its reader does.
	memcpy(record.path, drive->path, length + 1);
	host_located(path, record.deflated ? located_deflated : located_bytes, 0, (double)record.data,
		     (double)file.stored_length, (double)found->size, &record,
		     sizeof record, record.path);
	located_count++;
}

void locate_question_file(const char *path)
{
	Drive *drive = page_drive(path[0]);
	DriveEntry found;

	// An image still to be opened has no kind to walk by.
	if (drive == NULL || (drive->kind == NULL && !drive->pending))
		return;
	if (drive->kind != NULL && drive_find(drive, path + 2, &found) == drive_found) {
		if (drive->source != NULL) {
			locate_in_image(path, drive, &found);
		} else {
			host_located(path, located_file, (unsigned)found.node, 0, 0, 0, NULL, 0, NULL);
			located_count++;
		}
	}
	// The next file may wait for bytes of its own (a zip's local header
	// elsewhere): the host reads them all before the run that counts.
	if (drive->pending) {
		waited = 1;
		drive->pending = 0;
	}
}

int located_files()
{
	return located_count;
}

int locate_waited()
{
	return waited;
}

// SPDX-License-Identifier: ISC
// A question file read through its drive's kind, and its failure told once:
// by the lister, where errno says it, else here when the file is closed, so
// that the line follows the records read before the fault.

#include <string.h>

#include "drive.h"
#include "drive_text.h"

size_t drive_read(Drive *drive, DriveFile *file, char *buffer, size_t size, int *error)
{
	size_t got = 0;

	while (got < size && !file->ended && file->error == 0) {
		size_t step = drive->kind->read(drive, file, buffer + got, size - got);

		if (step == 0 && file->error == 0)
			file->ended = 1;
		got += step;
	}
	if (file->error != 0) {
		// Damage that read_at met has had its line about the image.
		if (drive->broken && drive->reported && file->cause == NULL)
			file->told = 1;
		*error = file->cause != NULL || file->told ? -1 : file->error;
		file->told = file->told || file->cause == NULL;
	}
	return got;
}

// Runs as the kind gives them, each that follows the one before joined to it.
struct RunJoin {
	DriveRunCall each;
	void *context;
	long long at, length;
	int stopped;
};

static int join_run(void *context, long long at, long long length)
{
	RunJoin *join = (RunJoin *)context;

	if (length <= 0 || join->stopped)
		return join->stopped;
	if (join->length > 0 && join->at + join->length == at) {
		join->length += length;
		return 0;
	}
	if (join->length > 0 && join->each(join->context, join->at, join->length) != 0) {
		join->stopped = 1;
		return 1;
	}
	join->at = at;
	join->length = length;
	return 0;
}

int drive_runs(Drive *drive, DriveFile *file, DriveRunCall each, void *context)
{
	RunJoin join = {each, context, 0, 0, 0};
	int done = drive_complete;

	if (drive->kind->runs != NULL)
		done = drive->kind->runs(drive, file, join_run, &join);
	else if (file->stored_at >= 0)
		join_run(&join, file->stored_at, file->stored_length);
	else
		done = drive_cut_short;
	if (!join.stopped && done != drive_failed && join.length > 0 && each(context, join.at, join.length) != 0)
		join.stopped = 1;
	return join.stopped ? drive_stopped : done;
}

static void tell(Drive *drive, const DriveFile *file)
{
	DriveLine line;

	if (file->cause == NULL) {
		line_start(&line);
		line_text(&line, drive->shown);
		line_text(&line, ": ");
		line_text(&line, drive->path);
		drive->reports->report_error(line.text, file->error);
		return;
	}
	line_start(&line);
	line_text(&line, drive->path);
	line_text(&line, ": ");
	line_text(&line, file->cause);
	drive->reports->report_message(drive->shown, line.text);
}

void drive_close(Drive *drive, DriveFile *file)
{
	static char rest[64 * 1024];

	if (drive->kind->read_whole)
		while (!file->ended && file->error == 0 && !drive->broken) {
			if (drive->kind->read(drive, file, rest, sizeof rest) == 0 && file->error == 0)
				file->ended = 1;
		}
	if (file->error != 0 && !file->told)
		tell(drive, file);
	if (drive->kind->close != NULL)
		drive->kind->close(drive, file);
}

// SPDX-License-Identifier: ISC
// Reading a drive's bytes, and its lines: one about the drive a run, after
// which nothing more is read from it.

#include <errno.h>

#include "drive.h"
#include "drive_text.h"

void drive_damage(Drive *drive, const char *message)
{
	if (drive->pending)
		return;
	if (!drive->reported)
		drive->reports->report_message(drive->shown, message);
	drive->reported = 1;
	drive->broken = 1;
}

void drive_error(Drive *drive, int error)
{
	if (drive->pending)
		return;
	if (!drive->reported)
		drive->reports->report_error(drive->shown, error);
	drive->reported = 1;
	drive->broken = 1;
}

static void report_end(Drive *drive, long long end, long long wanted)
{
	DriveLine line;

	line_start(&line);
	line_text(&line, "the image ends at byte ");
	line_number(&line, end);
	line_text(&line, ", before byte ");
	line_number(&line, wanted);
	drive_damage(drive, line.text);
}

int read_at(Drive *drive, long long offset, void *buffer, size_t length)
{
	ByteSource *source = drive->source;
	char *to = (char *)buffer;

	if (drive->broken || drive->pending)
		return 0;
	if (offset < 0 || offset > source->size || (long long)length > source->size - offset) {
		report_end(drive, source->size, offset < 0 ? 0 : offset + (long long)length);
		return 0;
	}
	// Short reads and EINTR are allowed of any source, and met on FUSE,
	// NFS and slow drives: only an error or the end stops.
	while (length > 0) {
		int error = 0;
		long got = source->read(source, offset, to, length, &error);

		if (got < 0 && error == EINTR)
			continue;
		if (got < 0 && error == source_pending) {
			drive->pending = 1;
			return 0;
		}
		if (got < 0) {
			drive_error(drive, error != 0 ? error : EIO);
			return 0;
		}
		if (got == 0) {
			// It shrank since its size was taken.
			report_end(drive, offset, offset + (long long)length);
			return 0;
		}
		to += got;
		offset += got;
		length -= (size_t)got;
	}
	return 1;
}

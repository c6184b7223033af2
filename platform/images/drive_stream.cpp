// SPDX-License-Identifier: ISC
// A stdio stream over the question file open in the image, as the lister
// takes every file. The lister's reads bypass the stream's buffer whenever
// it holds nothing, so that the bytes are copied once; its one seek, over
// the header area, reads forward.

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "image_reader.h"

static Drive *stream_drive;
static DriveFile *stream_file;
static FILE *stream;

static ssize_t read_cookie(void *, char *to, size_t size)
{
	int error = 0;
	size_t got = drive_read(stream_drive, stream_file, to, size, &error);

	if (got == 0 && error != 0) {
		errno = error > 0 ? error : EIO;
		return -1;
	}
	return (ssize_t)got;
}

// Forward only, by reading: the lister seeks once, over the header area.
static int seek_cookie(void *, off64_t *offset, int whence)
{
	static char dropped[4096];
	long long target = whence == SEEK_SET ? *offset : whence == SEEK_CUR ? stream_file->at + *offset : -1;

	if (target < stream_file->at) {
		errno = EINVAL;
		return -1;
	}
	while (stream_file->at < target && !stream_file->ended && stream_file->error == 0) {
		long long step = target - stream_file->at;
		int error = 0;

		drive_read(stream_drive, stream_file, dropped,
			   step < (long long)sizeof dropped ? (size_t)step : sizeof dropped, &error);
	}
	// Past the end: reads give nothing. A failure waits for the next read.
	*offset = target;
	return 0;
}

static int close_cookie(void *)
{
	drive_close(stream_drive, stream_file);
	stream = NULL;
	return 0;
}

FILE *open_drive_stream(Drive *drive, DriveFile *file)
{
	cookie_io_functions_t functions = {read_cookie, NULL, seek_cookie, close_cookie};

	stream_drive = drive;
	stream_file = file;
	stream = fopencookie(NULL, "rb", functions);
	if (stream == NULL)
		drive->reports->report_error(drive->shown, errno);
	return stream;
}

int read_drive_stream(FILE *file, char *buffer, size_t size, int *error, size_t *got)
{
	// ftello asks seek_cookie, less what the stream holds unread: when the
	// two agree, nothing is held, and the next bytes may bypass it.
	if (file == NULL || file != stream || ftello(file) != stream_file->at)
		return 0;
	*got = drive_read(stream_drive, stream_file, buffer, size, error);
	return 1;
}

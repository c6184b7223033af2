// SPDX-License-Identifier: ISC
// Standard output and standard error, each LF written as the system's line
// end: CR LF in text mode, or the LF itself.

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "stream.h"
#include "string_instructions.h"
#include "system.h"

static FILE standard_output = {system_output, stream_open};
static FILE standard_error = {system_error, stream_open};
FILE *stdout = &standard_output;
FILE *stderr = &standard_error;

// Writes bytes as they stand; returns 0, or EOF when the system fails or
// stops short (a full disk reports no error, only a short count).
static int write_all(FILE *file, const char *bytes, size_t length)
{
	size_t written;
	int error = system_write(file->handle, bytes, length, &written);

	if (error != 0)
		return stream_failed(file, error);
	if (written != length)
		return stream_failed(file, ENOSPC);
	return 0;
}

// Where the CR LF of text mode is formed: the runs between line feeds are
// copied whole, and each line feed goes out as the line end's two bytes.
// Large, since each write is a system call, and kept off the stack, which
// has little room in a 64 KiB segment.
static char staged[8192];

size_t fwrite(const void *buffer, size_t size, size_t count, FILE *file)
{
	const char *from = (const char *)buffer;
	size_t left = size * count;
	size_t held = 0;

	if (size == 0)
		return 0;
	// A line feed that stays one goes out with the rest, in one write.
	if (system_line_end[1] == '\0')
		return write_all(file, from, left) == 0 ? count : 0;
	while (left != 0) {
		const char *line_feed = find_byte(from, '\n', left);
		size_t run = line_feed != NULL ? (size_t)(line_feed - from) : left;

		if (run > sizeof staged - held)
			run = sizeof staged - held;
		copy_bytes(staged + held, from, run);
		held += run;
		from += run;
		left -= run;
		if (left != 0 && *from == '\n' && sizeof staged - held >= 2) {
			staged[held++] = system_line_end[0];
			staged[held++] = system_line_end[1];
			from++;
			left--;
		}
		// Full, or the CR LF did not fit: out with what is staged.
		if (left == 0 || sizeof staged - held < 2) {
			if (write_all(file, staged, held) != 0)
				return 0;	// how much of it reached the disk is not known
			held = 0;
		}
	}
	return count;
}

int fputs(const char *text, FILE *file)
{
	size_t length = strlen(text);

	return fwrite(text, 1, length, file) == length ? 0 : EOF;
}

// These streams hold nothing back, whatever the mode asks for.
int setvbuf(FILE *, char *, int, size_t)
{
	return 0;
}

// Nothing is held back: every fwrite has reached the system when it returns.
int fflush(FILE *file)
{
	return file->flags & stream_error ? EOF : 0;
}

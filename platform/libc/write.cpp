// SPDX-License-Identifier: ISC
// Standard output and standard error, each LF written as the system's line
// end: CR LF in text mode, or the LF itself.

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "stream.h"
#include "string_steps.h"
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

// Where the CR LF of text mode is formed (stage_line_ends): standard error's
// lines, as the listings of DOS and OS/2 leave with their CR LF formed and go
// to the system as they stand. Kept off the stack, which has little room in
// a 64 KiB segment; a program may ask for less (LIBC_STAGED_BYTES).
#ifndef LIBC_STAGED_BYTES
#define LIBC_STAGED_BYTES 8192
#endif
static char staged[LIBC_STAGED_BYTES];

size_t fwrite(const void *buffer, size_t size, size_t count, FILE *file)
{
	const char *from = (const char *)buffer;
	size_t left = size * count;

	if (size == 0)
		return 0;
	// A line feed that stays one goes out with the rest, in one write.
	if (system_line_end[1] == '\0')
		return write_all(file, from, left) == 0 ? count : 0;
	while (left != 0) {
		size_t held = stage_line_ends(staged, sizeof staged, &from, &left);

		if (write_all(file, staged, held) != 0)
			return 0;	// how much of it reached the disk is not known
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

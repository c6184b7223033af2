// Standard output and standard error in text mode: each LF goes out as CR LF.

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "dos_call.h"
#include "dos_file.h"

static FILE standard_output = {1, dos_file_open};
static FILE standard_error = {2, dos_file_open};
FILE *stdout = &standard_output;
FILE *stderr = &standard_error;

// Writes bytes as they stand; returns 0, or EOF when DOS fails or stops short
// (a full disk reports no error, only a short count).
static int write_all(FILE *file, const char *bytes, dos_word length)
{
	dos_word written;

	if (dos_transfer(0x40, file->handle, bytes, length, &written))
		return dos_failed(file, written);
	if (written != length) {
		errno = ENOSPC;
		file->flags |= dos_file_error;
		return EOF;
	}
	return 0;
}

size_t fwrite(const void *buffer, size_t size, size_t count, FILE *file)
{
	const char *from = (const char *)buffer;
	size_t length = size * count;
	size_t done = 0;
	char staged[256];
	dos_word held = 0;

	if (size == 0)
		return 0;
	while (done < length) {
		char c = from[done++];

		if (c == '\n')
			staged[held++] = '\r';
		staged[held++] = c;
		if (held >= sizeof staged - 1 || done == length) {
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

// Nothing is held back: every fwrite has reached DOS when it returns.
int fflush(FILE *file)
{
	return file->flags & dos_file_error ? EOF : 0;
}

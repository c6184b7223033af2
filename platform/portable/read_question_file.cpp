// SPDX-License-Identifier: ISC
// Reads a question file through the C library's stream, for every build; the
// host puts its images' streams in front of it.

#include <errno.h>

#include "pavend.h"

size_t read_question_file(FILE *file, char *buffer, size_t size, int *error)
{
	size_t held = 0;

	while (held < size) {
		size_t got = fread(buffer + held, 1, size - held, file);

		held += got;
		// After every read, so that a stream that fails once and then
		// goes on is still stopped at its fault.
		if (ferror(file)) {
			*error = errno;
			break;
		}
		if (got == 0)
			break;
	}
	return held;
}

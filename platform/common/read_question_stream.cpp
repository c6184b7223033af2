// SPDX-License-Identifier: ISC
// Reads a question file through the C library's stream.

#include <errno.h>

#include "read_question_stream.h"

size_t read_question_stream(FILE *file, char *buffer, size_t size, int *error)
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

// SPDX-License-Identifier: ISC
// Where a question file is only ever a C library stream (Windows, DOS, OS/2,
// the browser's module).

#include "pavend.h"
#include "read_question_stream.h"

size_t read_question_file(FILE *file, char *buffer, size_t size, int *error)
{
	return read_question_stream(file, buffer, size, error);
}

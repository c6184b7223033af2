// SPDX-License-Identifier: ISC
// Reads a question file: a file of a folder through its stream, and a file of
// a disc image or an archive straight from the image reader, which then
// copies its bytes once, not once more through a stream's buffer.

#include "image_drive.h"
#include "pavend.h"
#include "read_question_stream.h"

size_t read_question_file(FILE *file, char *buffer, size_t size, int *error)
{
	size_t got;

	if (read_image_question_file(file, buffer, size, error, &got))
		return got;
	return read_question_stream(file, buffer, size, error);
}

// SPDX-License-Identifier: ISC
// The named default for reading a question file: through its C library
// stream, as every build can.

#ifndef PAVEND_READ_QUESTION_STREAM_H
#define PAVEND_READ_QUESTION_STREAM_H

#include <stdio.h>

// Reads as read_question_file must (platform.h), with fread.
size_t read_question_stream(FILE *file, char *buffer, size_t size, int *error);

#endif

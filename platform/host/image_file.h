// SPDX-License-Identifier: ISC
// Drives that are disc images or archives, read through libarchive. The
// reader is image_file.cpp; the program reaches it through image_module.cpp,
// which loads it as a module, so both offer these functions, by C names.

#ifndef IMAGE_FILE_H
#define IMAGE_FILE_H

#include <stdio.h>

// When the variable of path's drive names a regular file, looks for path in
// that image or archive, sets *file to a stream over the question file's
// bytes or to NULL (nothing there, or a failure already reported), and
// returns 1. Returns 0 when the drive is a folder.
extern "C" int open_image_question_file(const char *path, FILE **file);

// When file is the stream that open_image_question_file gave last, and the
// C library holds none of its bytes, reads it on as read_question_file does,
// sets *got and returns 1. Returns 0 for any other stream.
extern "C" int read_image_question_file(FILE *file, char *buffer, size_t size, int *error,
					size_t *got);

// Drops everything read from the image so far (for tests that change it).
extern "C" void forget_image();

#endif

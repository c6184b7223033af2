// Drives that are disc images or archives, read through libarchive.

#ifndef IMAGE_FILE_H
#define IMAGE_FILE_H

#include <stdio.h>

// When the variable of path's drive names a regular file, looks for path in
// that image or archive, sets *file to a stream over the question file's
// bytes or to NULL (nothing there, or a failure already reported), and
// returns 1. Returns 0 when the drive is a folder.
int open_image_question_file(const char *path, FILE **file);

// Drops everything read from the image so far (for tests that change it).
void forget_image();

#endif

// SPDX-License-Identifier: ISC
// What the host asks of the image reader: a drive whose variable names a
// regular file is a disc image or an archive. The program links either the
// loader of the reader's module (image_loader.cpp) or, in a build without
// libarchive, no_images.cpp.

#ifndef PAVEND_IMAGE_DRIVE_H
#define PAVEND_IMAGE_DRIVE_H

#include <stdio.h>

// Opens the question file at dos_path, the path after its drive ("\data2\quest\qd0.dat"),
// inside the disc image or archive at image (the drive variable's value, which named a
// regular file when the host looked). Returns a stream over its bytes, or NULL: nothing of
// that name (silent), or a failure already reported through report_error or report_message.
FILE *open_image_question_file(const char *image, const char *dos_path);

// When file is a stream that open_image_question_file gave, reads it on as
// read_question_file must (lister/platform.h), sets *got and returns 1; else returns 0.
int read_image_question_file(FILE *file, char *buffer, size_t size, int *error, size_t *got);

// The line for a run that found no question file on the image, how far
// down dos_dir it reached ("no folder quest in IMAGE/DATA2"); 0 when the
// image failed, which has had its line.
int image_nothing_found(const char *image, const char *dos_dir, char *line, size_t size);

#endif

// SPDX-License-Identifier: ISC
// The seam between the program and the image module pavend-images.so: the
// module exports one table, by a C name that carries its version, and the
// program hands it the few things of its own that the module calls.

#ifndef PAVEND_IMAGE_MODULE_H
#define PAVEND_IMAGE_MODULE_H

#include <stddef.h>
#include <stdio.h>

// What the program lends the module: its error lines (lister/pavend.h).
struct ImageCallbacks {
	void (*report_error)(const char *name, int error);
	void (*report_message)(const char *name, const char *message);
};

struct ImageModule {
	unsigned version;	// image_module_version
	size_t size;		// sizeof (ImageModule), a second check of the layout
	// Called once, before anything else.
	void (*start)(const ImageCallbacks *callbacks);
	// As open_image_question_file and read_image_question_file (image_drive.h).
	FILE *(*open_question_file)(const char *image, const char *dos_path);
	int (*read_question_file)(FILE *file, char *buffer, size_t size, int *error, size_t *got);
	// As image_nothing_found.
	int (*nothing_found)(const char *image, const char *dos_dir, char *line, size_t size);
};

const unsigned image_module_version = 3;
#define PAVEND_IMAGE_MODULE_SYMBOL "pavend_image_module_3"

extern "C" const ImageModule pavend_image_module_3;

// A name for an error line: control bytes (a newline in a path) become '?',
// so that the line stays one line. Returns name itself when it has none;
// else a copy in a buffer of its own, valid until the next call.
const char *printable_name(const char *name);

#endif

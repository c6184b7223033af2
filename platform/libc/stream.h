// SPDX-License-Identifier: ISC
// What the stream functions share inside the C library.

#ifndef PAVEND_LIBC_STREAM_H
#define PAVEND_LIBC_STREAM_H

#include <stdio.h>

enum {
	stream_open = 1,
	stream_error = 2	// stays set, as the C library's error indicator does
};

// Sets errno and the stream's error flag; returns EOF.
int stream_failed(FILE *file, int error);

#endif

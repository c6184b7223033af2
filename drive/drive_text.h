// SPDX-License-Identifier: ISC
// Lines built a piece at a time, without a formatter: the page's and the
// freestanding builds' C library has none.

#ifndef PAVEND_DRIVE_TEXT_H
#define PAVEND_DRIVE_TEXT_H

#include <stddef.h>

// A line of at most its room, NUL-ended; what does not fit is cut.
struct DriveLine {
	char text[512];
	size_t length;
};

void line_start(DriveLine *line);
void line_bytes(DriveLine *line, const char *bytes, size_t length);
void line_text(DriveLine *line, const char *text);
void line_number(DriveLine *line, long long number);

// The code point as UTF-8 at out, which has room for 4 bytes; returns how
// many it took. For the names that Joliet and long FAT names spell in UTF-16.
size_t put_utf8(char *out, unsigned long code);

#endif

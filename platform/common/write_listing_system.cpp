// SPDX-License-Identifier: ISC
// The listing of the freestanding builds whose lines end in CR LF (DOS,
// OS/2): the lister has formed the CR LF already (the line end in their
// pavend_platform.h, and put_record_texts for a LF inside a text), so the
// buffer goes to standard output as it stands, through the system's own
// write, with no second pass over its bytes.

#include <errno.h>

#include "pavend.h"
#include "system.h"

static_assert(line_end_length == 2, "the lister forms the CR LF itself");

int write_listing(const char *bytes, size_t length)
{
	size_t written;
	int error;

	if (length == 0)
		return 0;
	if ((error = system_write(system_output, bytes, length, &written)) != 0)
		return error;
	// A full disk reports no error, only a short count.
	return written == length ? 0 : ENOSPC;
}

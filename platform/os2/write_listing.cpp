// SPDX-License-Identifier: ISC
// The OS/2 listing leaves the buffer with its CR LF in place already (the
// line end in pavend_platform.h, and put_record_texts for a LF inside a
// text), so it goes to standard output as it stands: one DosWrite per
// buffer, with no second pass over its bytes.

#include <errno.h>

#include "pavend.h"
#include "system.h"

static_assert(line_end_length == 2, "the lister forms OS/2's CR LF itself");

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

// SPDX-License-Identifier: ISC
// The DOS listing leaves the buffer with its CR LF in place already (the line
// end in pavend_platform.h, and put_record_texts for a LF inside a text), so
// it goes to standard output as it stands: one INT 21h write per buffer, with
// no second pass over its bytes.

#include <errno.h>

#include "pavend.h"
#include "system.h"

static_assert(line_end_length == 2, "the lister forms DOS's CR LF itself");
static_assert(PAVEND_OUTPUT_BUFFER <= 0xFFF0, "one write moves the whole buffer");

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

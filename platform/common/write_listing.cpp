// SPDX-License-Identifier: ISC
// The listing through the C library's standard output, where a line ends in
// LF (POSIX hosts, the browser's module); the builds whose lines end in CR LF
// form it in the lister and write it as it stands (write_listing_system.cpp;
// platform/windows).

#include <errno.h>

#include "pavend.h"

static_assert(line_end_length == 1, "lines end in LF alone when they reach the stream");

// A write that fails without saying why (no errno) is still a failure.
static int write_error()
{
	return errno != 0 ? errno : EIO;
}

int write_listing(const char *bytes, size_t length)
{
	if (length != 0 && fwrite(bytes, 1, length, stdout) != length)
		return write_error();
	if (fflush(stdout) != 0)
		return write_error();
	return 0;
}

// SPDX-License-Identifier: ISC
// Where the C library reports a closed pipe as EPIPE (POSIX hosts, and the
// freestanding library of DOS and OS/2, whose errno_from_code gives it for
// the system's broken-pipe code).

#include <errno.h>

#include "pavend.h"

int output_reader_gone(int error)
{
	return error == EPIPE;
}

// SPDX-License-Identifier: ISC
// DOS and OS/2 share their error codes for what this program meets.

#include <errno.h>

#include "system.h"

int errno_from_code(unsigned int code)
{
	switch (code) {
	case 2:	// file not found
	case 3:	// path not found
		return ENOENT;
	case 4:
		return EMFILE;
	case 5:
		return EACCES;
	case 6:
		return EBADF;
	case 109:	// the reading end of a pipe is gone (OS/2)
		return EPIPE;
	case 112:	// the disk is full
		return ENOSPC;
	default:
		return EIO;
	}
}

// SPDX-License-Identifier: ISC
// Where a drive letter points on a POSIX host: the folder, or the disc image
// or archive, named by the variable PAVEND_DRIVE_L; the current folder when
// that is unset or empty. Looked at once per run.

#ifndef PAVEND_HOST_DRIVE_H
#define PAVEND_HOST_DRIVE_H

#include <limits.h>
#include <stddef.h>

enum {
	drive_folder,	// names are looked up under top (which may not exist)
	drive_image,	// top is a regular file, read as a disc image or an archive
	drive_unusable	// nothing to list; the reason has been reported
};

struct HostDrive {
	char letter;		// upper case, as DOS shows it
	char variable[16];	// "PAVEND_DRIVE_Q"
	const char *value;	// the variable's value; NULL when unset or empty
	int unset;		// the variable is not there at all
	int kind;
	// The folder that names are appended to ("" for the root, "." for the
	// current folder), or the image.
	char top[PATH_MAX];
	size_t top_length;
	int top_error;		// errno of its stat, 0 when it is there
};

// The variable's name for the drive letter (either case), "PAVEND_DRIVE_L";
// valid until the next call.
const char *drive_variable(char letter);

// The drive of letter (either case), settled at the first call for it.
const HostDrive *host_drive(char letter);

// Where the drive came from, for the lines that say where the host looked:
// "drive Q: is $PAVEND_DRIVE_Q", or "drive Q: is the current folder, as
// $PAVEND_DRIVE_Q is unset".
const char *drive_origin(const HostDrive *drive);

#endif

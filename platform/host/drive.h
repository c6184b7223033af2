// SPDX-License-Identifier: ISC
// Where a drive letter points on a POSIX host: the variable PAVEND_DRIVE_L.

#ifndef PAVEND_DRIVE_H
#define PAVEND_DRIVE_H

// The variable's name for the drive letter (either case), "PAVEND_DRIVE_L";
// valid until the next call.
const char *drive_variable(char letter);

// The variable's value: a folder, or a disc image or archive; NULL when it
// is unset or empty.
const char *drive_setting(char letter);

// The setting when it names a regular file, which is then read as a disc
// image or an archive; else NULL.
const char *drive_image(char letter);

#endif

// SPDX-License-Identifier: ISC
// A host folder as a drive.

#ifndef PAVEND_FOLDER_DRIVE_H
#define PAVEND_FOLDER_DRIVE_H

#include "drive.h"

// The drive over the folder top (top_length bytes; "" for the root), made
// afresh when the folder differs from the last one asked for.
Drive *folder_drive(const char *top, size_t top_length);

// The host path of what the walk found last: the folder, '/', drive->path.
// Valid until the next call.
const char *folder_path(const Drive *drive);

#endif

// SPDX-License-Identifier: ISC
// Zip archives as drives: the end record (zip64 too) and the central
// directory, then each question file's local header; stored and deflated
// entries, each checked against its CRC-32 and its declared size.

#ifndef PAVEND_ZIP_H
#define PAVEND_ZIP_H

#include "drive.h"

// Whether the drive's source is a zip archive (an end record in its last
// 65,557 bytes). 1 or 0; -1 after a line.
int zip_archive(Drive *drive);

// Makes drive a zip drive: finds the central directory. 0, or -1 after a line.
int zip_open(Drive *drive);

#endif

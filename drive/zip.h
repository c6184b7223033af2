// SPDX-License-Identifier: ISC
// Zip archives as drives: the end record (zip64's too) and the central
// directory, read a window at a time; folders from the entries' names; each
// question file's local header, its bytes stored or deflated (inflated by
// the byte source), checked against its CRC-32 and its declared size. Unix
// links (zip -y) are links; a self-extractor's program before the archive
// is allowed for.

#ifndef PAVEND_ZIP_H
#define PAVEND_ZIP_H

#include "drive.h"

// Whether the drive's source is a zip archive: an end record in its last
// 65,557 bytes. 1 or 0; -1 after a line, for a zip cut short before its end
// record (its first bytes a local header, and no end record), or when the
// source could not be read.
int zip_archive(Drive *drive);

// Makes drive a zip drive: finds where its central directory lies from its
// end records. 0, or -1 after a line (the end record points outside the
// archive, no central directory where it points, one part of a split one).
int zip_open(Drive *drive);

#endif

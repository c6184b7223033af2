// SPDX-License-Identifier: ISC
// ISO 9660 images as drives: plain names, Joliet, and Rock Ridge (NM, SL,
// CE, PX), read a directory at a time from the drive's byte source.

#ifndef PAVEND_ISO9660_H
#define PAVEND_ISO9660_H

#include "drive.h"

// Whether the drive's source begins as an ISO 9660 image does (a volume
// descriptor "CD001" at byte 32768). 1 or 0; -1 after a line.
int iso_image(Drive *drive);

// Makes drive an ISO 9660 drive: reads its volume descriptors and chooses
// its names, Rock Ridge, else Joliet, else the plain ones. 0, or -1 after a
// line (a block size other than 2048, descriptors cut short).
int iso_open(Drive *drive);

#endif

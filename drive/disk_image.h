// SPDX-License-Identifier: ISC
// Disk images as drives: PC-98 and PC floppies and hard disks, raw or in an
// emulator's container (FDI, HDI, NHD, D88/D77, NFD r0), their FAT12, FAT16
// or FAT32 volume found at the disk's start, through a PC-98 partition table
// or through an MBR and its extended chain.

#ifndef PAVEND_DISK_IMAGE_H
#define PAVEND_DISK_IMAGE_H

#include "drive.h"

// Whether the drive's source is a disk image, by its bytes: a container's
// header, or a raw disk on which a FAT volume is found. 1 or 0; -1 after a
// line (the source could not be read).
int disk_image(Drive *drive);

// Makes drive the FAT volume of the image: of several (partitions, the
// disks of a D88), the first that holds DATA2\QUEST. 0, or -1 after a line
// (no FAT volume, a container's header or track table damaged).
int disk_open(Drive *drive);

#endif

// SPDX-License-Identifier: ISC
// The page's drive (page_drive.cpp): the folder or the image that the
// JavaScript host holds for a drive letter, through the drive layer.

#ifndef PAVEND_PAGE_DRIVE_H
#define PAVEND_PAGE_DRIVE_H

#include "drive.h"

// What an image was found to be.
enum { page_iso = 1, page_zip = 2, page_disk = 3 };

// The drive of letter, made ready at its first call in a run (an image is
// opened: its kind chosen by what it holds); NULL when the host has none.
// A drive whose bytes are still to come, or that is damaged, is returned
// too: the walk then finds nothing on it.
Drive *page_drive(char letter);

// page_iso, page_zip or page_disk for an image that opened, else 0.
int page_image_format();

// The image's bytes from the host, as the drive's source reads them.
long page_read(ByteSource *source, long long offset, void *buffer, size_t length, int *error);
long page_inflate(ByteSource *source, long long start, long long compressed, long long position, void *buffer,
		  size_t length, int *error);

#endif

// SPDX-License-Identifier: ISC
// The image module's inflater for the zip drive: the byte source's inflate
// (drive.h), over zlib.

#ifndef PAVEND_IMAGE_INFLATE_H
#define PAVEND_IMAGE_INFLATE_H

#include <stddef.h>

#include "drive.h"

// Inflates the raw deflate stream of compressed bytes at start of source:
// up to length bytes of its output from position on, read through
// source->read. One stream is kept from call to call, and begun again from
// its top when another is asked for or position goes back. The count, 0 at
// the stream's end, or -1 with *error: EINVAL when the bytes are no deflate
// stream or end before it does, ENOMEM, or the read's errno.
long image_inflate(ByteSource *source, long long start, long long compressed, long long position, void *buffer,
		   size_t length, int *error);

// Drops the stream, for another image.
void forget_inflate();

#endif

// SPDX-License-Identifier: ISC
// The image's bytes as the drive layer asks for them: pread, which may
// give fewer bytes than asked (read_at asks again), and zlib's inflate.

#include <errno.h>
#include <unistd.h>

#include "image_inflate.h"
#include "image_reader.h"

static long read_image(ByteSource *source, long long offset, void *buffer, size_t length, int *error)
{
	ssize_t got = pread(source->handle, buffer, length, (off_t)offset);

	if (got < 0)
		*error = errno;
	return (long)got;
}

void image_source(ByteSource *source, int fd, long long size)
{
	source->read = read_image;
	source->size = size;
	source->handle = fd;
	source->inflate = image_inflate;
	source->span_end = 0;
}

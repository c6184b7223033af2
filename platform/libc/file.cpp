// SPDX-License-Identifier: ISC
// Read-only binary file streams over the system's handles.

#include <errno.h>
#include <stdio.h>

#include "stream.h"
#include "system.h"

int errno;

static FILE open_files[4];

int stream_failed(FILE *file, int error)
{
	errno = error;
	file->flags |= stream_error;
	return EOF;
}

FILE *fopen(const char *path, const char *mode)
{
	FILE *file;
	system_handle handle;
	int error;

	// Reading is all this program does; every stream is binary.
	if (mode[0] != 'r') {
		errno = EINVAL;
		return NULL;
	}
	for (file = open_files; file->flags & stream_open; file++)
		if (file == open_files + sizeof open_files / sizeof open_files[0] - 1) {
			errno = EMFILE;
			return NULL;
		}
	if ((error = system_open(path, &handle)) != 0) {
		errno = error;
		return NULL;
	}
	file->handle = handle;
	file->flags = stream_open;
	return file;
}

size_t fread(void *buffer, size_t size, size_t count, FILE *file)
{
	char *to = (char *)buffer;
	size_t wanted = size * count;
	size_t done = 0;

	if (size == 0)
		return 0;
	while (done < wanted) {
		size_t got;
		int error = system_read(file->handle, to + done, wanted - done, &got);

		if (error != 0) {
			stream_failed(file, error);
			break;
		}
		if (got == 0)
			break;	// the end of the file
		done += got;
	}
	return done / size;
}

int fseek(FILE *file, long offset, int whence)
{
	int error = system_seek(file->handle, offset, whence);

	return error != 0 ? stream_failed(file, error) : 0;
}

int fclose(FILE *file)
{
	int error = system_close(file->handle);

	file->flags = 0;
	if (error != 0) {
		errno = error;
		return EOF;
	}
	return 0;
}

int ferror(FILE *file)
{
	return file->flags & stream_error;
}

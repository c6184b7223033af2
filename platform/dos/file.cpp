// Read-only binary file streams over DOS handles.

#include <errno.h>
#include <stdio.h>

#include "dos_call.h"
#include "dos_file.h"

int errno;

static FILE open_files[4];

int dos_errno(dos_word code)
{
	switch (code) {
	case 2:	// file not found
	case 3:	// path not found
		return ENOENT;
	case 4:
		return EMFILE;
	case 5:
		return EACCES;
	case 6:
		return EBADF;
	default:
		return EIO;
	}
}

int dos_failed(FILE *file, dos_word code)
{
	errno = dos_errno(code);
	file->flags |= dos_file_error;
	return EOF;
}

FILE *fopen(const char *path, const char *mode)
{
	FILE *file;
	dos_word result;

	// Reading is all this program does; every stream is binary.
	if (mode[0] != 'r') {
		errno = EINVAL;
		return NULL;
	}
	for (file = open_files; file->flags & dos_file_open; file++)
		if (file == open_files + sizeof open_files / sizeof open_files[0] - 1) {
			errno = EMFILE;
			return NULL;
		}
	if (dos_open(path, &result)) {
		errno = dos_errno(result);
		return NULL;
	}
	file->handle = result;
	file->flags = dos_file_open;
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
		size_t left = wanted - done;
		dos_word got;

		if (dos_transfer(0x3F, file->handle, to + done, left > 0xFFF0 ? 0xFFF0 : (dos_word)left, &got)) {
			dos_failed(file, got);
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
	dos_word result;

	if (dos_seek(file->handle, (unsigned long)offset, (unsigned char)whence, &result))
		return dos_failed(file, result);
	return 0;
}

int fclose(FILE *file)
{
	dos_word result;
	int failed = dos_close(file->handle, &result);

	file->flags = 0;
	if (failed) {
		errno = dos_errno(result);
		return EOF;
	}
	return 0;
}

int ferror(FILE *file)
{
	return file->flags & dos_file_error;
}

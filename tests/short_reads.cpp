// SPDX-License-Identifier: ISC
// Loaded into the program under test (LD_PRELOAD): reads of files give at
// most PAVEND_TEST_MOST_BYTES bytes, and with PAVEND_TEST_EINTR set every
// other read fails with EINTR first, as POSIX allows and FUSE, NFS and slow
// drives do. Standard input, output and error are left alone.

#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

static size_t most_bytes()
{
	static size_t most;

	if (most == 0) {
		const char *text = getenv("PAVEND_TEST_MOST_BYTES");

		most = text != NULL && atol(text) > 0 ? (size_t)atol(text) : 1000;
	}
	return most;
}

// Whether this read is one that fails with EINTR before it is done.
static int interrupted(int fd)
{
	static unsigned long calls;

	const char *every_other = getenv("PAVEND_TEST_EINTR");

	if (fd < 3 || every_other == NULL || every_other[0] == '\0' || calls++ % 2 != 0)
		return 0;
	errno = EINTR;
	return 1;
}

extern "C" ssize_t read(int fd, void *buffer, size_t count)
{
	static ssize_t (*next)(int, void *, size_t) = (ssize_t(*)(int, void *, size_t))dlsym(RTLD_NEXT, "read");

	if (interrupted(fd))
		return -1;
	return next(fd, buffer, fd >= 3 && count > most_bytes() ? most_bytes() : count);
}

extern "C" ssize_t pread(int fd, void *buffer, size_t count, off_t offset)
{
	static ssize_t (*next)(int, void *, size_t, off_t) =
		(ssize_t(*)(int, void *, size_t, off_t))dlsym(RTLD_NEXT, "pread");

	if (interrupted(fd))
		return -1;
	return next(fd, buffer, fd >= 3 && count > most_bytes() ? most_bytes() : count, offset);
}

extern "C" ssize_t pread64(int fd, void *buffer, size_t count, off_t offset)
{
	return pread(fd, buffer, count, offset);
}

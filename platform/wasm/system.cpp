// SPDX-License-Identifier: ISC
// The C library's system calls, passed to the JavaScript host.

#include "host_calls.h"
#include "system.h"

// The bytes go to the host as they stand: the listing keeps its LF line ends.
const char system_line_end[] = "\n";

int system_open(const char *path, system_handle *handle)
{
	return host_open(path, handle);
}

int system_read(system_handle handle, void *buffer, size_t count, size_t *done)
{
	return host_read(handle, buffer, count, done);
}

int system_write(system_handle handle, const void *buffer, size_t count, size_t *done)
{
	return host_write(handle, buffer, count, done);
}

int system_seek(system_handle handle, long offset, int whence)
{
	return host_seek(handle, offset, whence);
}

int system_close(system_handle handle)
{
	return host_close(handle);
}

// The low byte, as DOS and POSIX keep it, so that main's -1 ends with 255.
void system_exit(int status)
{
	host_exit((unsigned char)status);
}

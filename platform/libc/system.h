// SPDX-License-Identifier: ISC
// What a system under this C library supplies: a handle type, the few calls
// the streams make and the end of the process. Each call returns 0, or the
// errno value for what went wrong; a short count is not an error here.

#ifndef PAVEND_LIBC_SYSTEM_H
#define PAVEND_LIBC_SYSTEM_H

#include <stddef.h>

typedef unsigned int system_handle;

enum { system_output = 1, system_error = 2 };

int system_open(const char *path, system_handle *handle);
int system_read(system_handle handle, void *buffer, size_t count, size_t *done);
int system_write(system_handle handle, const void *buffer, size_t count, size_t *done);
int system_seek(system_handle handle, long offset, int whence);
int system_close(system_handle handle);
[[noreturn]] void system_exit(int status);

// DOS and OS/2 number their errors alike; the errno value for such a code.
int errno_from_code(unsigned int code);

#endif

// SPDX-License-Identifier: ISC
// What a system under this C library supplies: a handle type, the few calls
// the streams make, the end of the process and the line end. Each call
// returns 0, or the errno value for what went wrong; a short count is not an
// error here.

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

// What a line feed written to standard output or standard error becomes:
// "\r\n" where text mode turns each LF into CR LF (DOS, OS/2), "\n" where
// the bytes go out as they stand.
extern const char system_line_end[];

// DOS and OS/2 number their errors alike; the errno value for such a code.
int errno_from_code(unsigned int code);

#endif

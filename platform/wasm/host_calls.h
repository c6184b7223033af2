// SPDX-License-Identifier: ISC
// The calls that the JavaScript host (host.js) supplies to the module, each
// an import of the module "pavend". Each returns 0 or an errno value.

#ifndef PAVEND_HOST_CALLS_H
#define PAVEND_HOST_CALLS_H

#include <stddef.h>

#define HOST_CALL(name) __attribute__((import_module("pavend"), import_name(name)))

extern "C" {
// path is a DOS path, NUL-ended; a name that is not a file gives ENOENT.
HOST_CALL("open") int host_open(const char *path, unsigned int *handle);
HOST_CALL("read") int host_read(unsigned int handle, void *buffer, size_t count, size_t *done);
HOST_CALL("write") int host_write(unsigned int handle, const void *bytes, size_t count,
				  size_t *done);
HOST_CALL("seek") int host_seek(unsigned int handle, long offset, int whence);
HOST_CALL("close") int host_close(unsigned int handle);
// Does not come back: the host unwinds the run.
[[noreturn]] HOST_CALL("exit") void host_exit(int status);
}

#endif

// SPDX-License-Identifier: ISC
#ifndef PAVEND_LIBC_ERRNO_H
#define PAVEND_LIBC_ERRNO_H

// The POSIX numbers, so that messages and tests read as on other hosts.
#define ENOENT 2
#define EINTR 4
#define EIO 5
#define EBADF 9
#define EACCES 13
#define EINVAL 22
#define EMFILE 24
#define ENOSPC 28
#define EPIPE 32
#define ENAMETOOLONG 36
#define ELOOP 40

extern "C" {
extern int errno;
}

#endif

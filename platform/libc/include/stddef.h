// SPDX-License-Identifier: ISC
#ifndef PAVEND_LIBC_STDDEF_H
#define PAVEND_LIBC_STDDEF_H

typedef unsigned int size_t;
typedef int ptrdiff_t;

#define NULL 0

#endif

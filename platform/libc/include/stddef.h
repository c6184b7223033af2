// SPDX-License-Identifier: ISC
#ifndef PAVEND_LIBC_STDDEF_H
#define PAVEND_LIBC_STDDEF_H

// The compiler's own, so that sizeof and size_t agree on every machine.
typedef __SIZE_TYPE__ size_t;
typedef __PTRDIFF_TYPE__ ptrdiff_t;

#define NULL 0

#endif

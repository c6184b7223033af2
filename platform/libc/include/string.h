// SPDX-License-Identifier: ISC
#ifndef PAVEND_LIBC_STRING_H
#define PAVEND_LIBC_STRING_H

#include "stddef.h"

extern "C" {
void *memcpy(void *to, const void *from, size_t length);
void *memset(void *to, int byte, size_t length);
void *memchr(const void *bytes, int byte, size_t length);
int memcmp(const void *a, const void *b, size_t length);
size_t strlen(const char *text);
char *strerror(int error);
}

// Copies and searches in line, as a few string instructions instead of a
// call: the lister makes many short ones for every record. The functions
// stay for the compiler's own calls.
#include "string_steps.h"

__attribute__((always_inline)) static inline void *libc_memcpy(void *to, const void *from,
							     size_t length)
{
	copy_bytes((char *)to, (const char *)from, length);
	return to;
}

__attribute__((always_inline)) static inline void *libc_memchr(const void *bytes, int byte,
							     size_t length)
{
	return (void *)find_byte((const char *)bytes, byte, length);
}

#define memcpy(to, from, length) libc_memcpy(to, from, length)
#define memchr(bytes, byte, length) libc_memchr(bytes, byte, length)

#endif

// SPDX-License-Identifier: ISC
// The string steps as loops over four bytes at a time, for OS/2 on current
// processors, where the string instructions pay a start-up cost for every
// short copy and scan a byte a cycle or slower. Inline, for callers inside
// the C library whose copies are short and many, such as the lines of
// standard error. x86 reads and writes words at any address.

#ifndef PAVEND_LIBC_STRING_STEPS_H
#define PAVEND_LIBC_STRING_STEPS_H

#include <stddef.h>

typedef unsigned int libc_word __attribute__((may_alias, aligned(1)));

// The high bit of each byte of word that is zero. Only the lowest set bit is
// exact (a borrow may flag a byte above a zero one), and that is all the
// callers use: the first such byte in memory, on a little-endian processor.
static inline unsigned int zero_bytes(unsigned int word)
{
	return (word - 0x01010101u) & ~word & 0x80808080u;
}

static inline size_t first_flagged(unsigned int flags)
{
	return (size_t)__builtin_ctz(flags) / 8;
}

// Copies length bytes; returns the end of to. A short length known when
// compiling, as the lister's copy of the number line at its fixed width, is
// a few moves, where the loop would step and test each word.
__attribute__((always_inline)) static inline char *copy_bytes(char *to, const char *from,
							    size_t length)
{
	if (__builtin_constant_p(length) && length <= 32) {
#pragma GCC unroll 8
		for (; length >= 4; to += 4, from += 4, length -= 4)
			*(libc_word *)to = *(const libc_word *)from;
	}
	for (; length >= 4; to += 4, from += 4, length -= 4)
		*(libc_word *)to = *(const libc_word *)from;
	for (; length != 0; length--)
		*to++ = *from++;
	return to;
}

// Sets length bytes at to to byte: fills are few and short here.
__attribute__((always_inline)) static inline void fill_bytes(char *to, int byte, size_t length)
{
	asm volatile("rep stosb" : "+D"(to), "+c"(length) : "a"(byte) : "memory");
}

// The first of the length bytes at bytes that equals byte, or NULL.
__attribute__((always_inline)) static inline const char *find_byte(const char *bytes, int byte,
								  size_t length)
{
	unsigned int pattern = (unsigned char)byte * 0x01010101u;

	for (; length >= 4; bytes += 4, length -= 4) {
		unsigned int flags = zero_bytes(*(const libc_word *)bytes ^ pattern);

		if (flags != 0)
			return bytes + first_flagged(flags);
	}
	for (; length != 0; bytes++, length--)
		if (*bytes == (char)byte)
			return bytes;
	return NULL;
}

#include "line_ends.h"

#endif

// SPDX-License-Identifier: ISC
// The string steps as string instructions, which run a byte (or four, on a
// 386) a step without a loop around them: for DOS, where an emulator or an
// old processor counts each step, not each byte. The same code serves 16-bit
// real mode, where only SI, DI and CX count, and 32-bit flat mode. The
// direction flag is clear, as start-up leaves it. Inline, for callers inside
// the C library whose copies are short and many, such as the lines of
// standard output.

#ifndef PAVEND_LIBC_STRING_STEPS_H
#define PAVEND_LIBC_STRING_STEPS_H

#include <stddef.h>

// Copies length bytes, four a step while there are four; returns the end of to.
__attribute__((always_inline)) static inline char *copy_bytes(char *to, const char *from,
							    size_t length)
{
	size_t words = length / 4;

	asm volatile("rep movsl" : "+D"(to), "+S"(from), "+c"(words) : : "memory");
	length %= 4;
	asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(length) : : "memory");
	return to;
}

// The first of the length bytes at bytes that equals byte, or NULL.
__attribute__((always_inline)) static inline const char *find_byte(const char *bytes, int byte,
								  size_t length)
{
	bool found;

	if (length == 0)
		return NULL;
	// Stops one past the first match, with the zero flag set, or at the end.
	asm volatile("repne scasb"
		     : "+D"(bytes), "+c"(length), "=@ccz"(found)
		     : "a"(byte)
		     : "memory");
	return found ? bytes - 1 : NULL;
}

// Sets length bytes at to to byte.
__attribute__((always_inline)) static inline void fill_bytes(char *to, int byte, size_t length)
{
	asm volatile("rep stosb" : "+D"(to), "+c"(length) : "a"(byte) : "memory");
}

#include "line_ends.h"

#endif

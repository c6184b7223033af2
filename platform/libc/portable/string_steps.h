// SPDX-License-Identifier: ISC
// The string steps as plain loops, for machines that are not x86, chosen by
// the build through the include path. The compiler may see
// a copy or a fill in them (never inside memcpy and memset themselves) and,
// where the machine has bulk copies (WebAssembly with -mbulk-memory), make
// one instruction of it.

#ifndef PAVEND_LIBC_STRING_STEPS_H
#define PAVEND_LIBC_STRING_STEPS_H

#include <stddef.h>

// Copies length bytes; returns the end of to. Where the machine has bulk
// copies, as the compiler's own copy: one instruction, or for a short length
// known when compiling, a few word moves (a loop there would be unrolled a
// byte at a time first). It is never a call, so memcpy itself may use it.
__attribute__((always_inline)) static inline char *copy_bytes(char *to, const char *from,
							    size_t length)
{
#ifdef __wasm_bulk_memory__
	__builtin_memcpy(to, from, length);
	return to + length;
#else
	while (length-- != 0)
		*to++ = *from++;
	return to;
#endif
}

// The first of the length bytes at bytes that equals byte, or NULL.
__attribute__((always_inline)) static inline const char *find_byte(const char *bytes, int byte,
								  size_t length)
{
	const char *end = bytes + length;

	for (; bytes != end; bytes++)
		if (*bytes == (char)byte)
			return bytes;
	return NULL;
}

// Sets length bytes at to to byte.
__attribute__((always_inline)) static inline void fill_bytes(char *to, int byte, size_t length)
{
	while (length-- != 0)
		*to++ = (char)byte;
}

#include "line_ends.h"

#endif

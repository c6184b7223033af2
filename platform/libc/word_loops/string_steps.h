// SPDX-License-Identifier: ISC
// The string steps as loops over four bytes at a time, for OS/2 on current
// processors, where the string instructions pay a start-up cost for every
// short copy and scan a byte a cycle or slower; standard output's staging
// goes sixteen bytes a step where the processor has SSE2 (sixteens.h). Inline, for callers inside
// the C library whose copies are short and many, such as the lines of
// standard output. x86 reads and writes words at any address.

#ifndef PAVEND_LIBC_STRING_STEPS_H
#define PAVEND_LIBC_STRING_STEPS_H

#include <stddef.h>

#include "sixteens.h"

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

// Copies length bytes; returns the end of to.
__attribute__((always_inline)) static inline char *copy_bytes(char *to, const char *from,
							    size_t length)
{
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

// Puts the length bytes at *from at to as text mode writes them, each line
// feed as CR LF, as many as room holds without splitting a CR LF; returns the
// bytes put, and moves *from and *length past the bytes taken. Each word (or
// sixteen) is stored as it is tested, so the run between line feeds costs one
// pass.
__attribute__((always_inline)) static inline size_t stage_line_ends(char *to, size_t room,
								   const char **from_bytes,
								   size_t *length)
{
	char *start = to;
	char *end = to + room;

	if (processor_has_sse2())
		to = stage_sixteens(to, end, from_bytes, length);

	const char *from = *from_bytes;
	size_t left = *length;

	// In words while a word and a CR LF fit: a word puts at most one byte
	// more than it takes. Each stretch up to a line feed is a loop over
	// one pointer, its words stored at a fixed distance from where they are read.
	while (left >= 4 && end - to >= 5) {
		size_t take = left < (size_t)(end - to) - 1 ? left : (size_t)(end - to) - 1;
		const char *last = from + take - 4;	// where the last word may start
		const char *at = from;
		ptrdiff_t shift = to - from;
		unsigned int flags;

		for (;;) {
			unsigned int word = *(const libc_word *)at;

			flags = zero_bytes(word ^ 0x0A0A0A0Au);
			*(libc_word *)(at + shift) = word;
			if (flags != 0)
				break;
			at += 4;
			if (at > last)
				break;
		}
		if (flags != 0) {
			char *line_end = (char *)at + shift + first_flagged(flags);

			line_end[0] = '\r';
			line_end[1] = '\n';
			to = line_end + 2;
			at += first_flagged(flags) + 1;
		} else {
			to = (char *)at + shift;
		}
		left -= (size_t)(at - from);
		from = at;
	}
	for (; left != 0; from++, left--) {
		if (*from != '\n') {
			if (to == end)
				break;
			*to++ = *from;
		} else {
			if (end - to < 2)
				break;
			*to++ = '\r';
			*to++ = '\n';
		}
	}
	*from_bytes = from;
	*length = left;
	return (size_t)(to - start);
}

#endif

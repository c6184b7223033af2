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

// Puts the length bytes at *from at to as text mode writes them, each line
// feed as CR LF, as many as room holds without splitting a CR LF; returns the
// bytes put, and moves *from and *length past the bytes taken. Each run up to
// a line feed is one scan and one copy.
__attribute__((always_inline)) static inline size_t stage_line_ends(char *to, size_t room,
								   const char **from, size_t *length)
{
	char *start = to;
	char *end = to + room;

	while (*length != 0) {
		size_t space = (size_t)(end - to);
		size_t take = *length < space ? *length : space;
		const char *line_feed = find_byte(*from, '\n', take);
		size_t run = line_feed != NULL ? (size_t)(line_feed - *from) : take;

		to = copy_bytes(to, *from, run);
		*from += run;
		*length -= run;
		// Out of room, unless a line feed is next and its CR LF fits.
		if (*length == 0 || **from != '\n' || end - to < 2)
			break;
		*to++ = '\r';
		*to++ = '\n';
		++*from;
		--*length;
	}
	return (size_t)(to - start);
}

#endif

// SPDX-License-Identifier: ISC
// The CR LF of text mode over a machine's copy_bytes and find_byte, for the
// string steps that have no faster way of their own. Included by such a
// string_steps.h after those two.

#ifndef PAVEND_LIBC_LINE_ENDS_H
#define PAVEND_LIBC_LINE_ENDS_H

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

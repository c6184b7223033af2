// SPDX-License-Identifier: ISC
// Sixteen bytes a step with SSE2, for the processors that have it, which are
// all that OS/2 runs on today; the word loops remain for the others. Only
// the functions marked SSE2 use it, and only once processor_has_sse2 said so.

#ifndef PAVEND_LIBC_SIXTEENS_H
#define PAVEND_LIBC_SIXTEENS_H

#include <stddef.h>

#define SSE2 __attribute__((target("sse2")))

typedef char libc_sixteen __attribute__((vector_size(16)));
typedef char libc_loose_sixteen __attribute__((vector_size(16), aligned(1), may_alias));

// CPUID says SSE2 (leaf 1, EDX bit 26); a processor without CPUID, which
// cannot change the ID bit of EFLAGS, has none. Asked once per program part;
// PAVEND_WORDS_ONLY (a build for the tests) says no whatever the processor.
static inline int processor_has_sse2()
{
	static int known = -1;

#ifdef PAVEND_WORDS_ONLY
	return 0;
#endif
	if (known < 0) {
		unsigned int flags, changed, a, b, c, d;

		asm volatile("pushfl\n\tpopl %0\n\tmovl %0, %1\n\txorl $0x200000, %1\n\t"
			     "pushl %1\n\tpopfl\n\tpushfl\n\tpopl %1\n\tpushl %0\n\tpopfl"
			     : "=&r"(flags), "=&r"(changed));
		known = 0;
		if ((flags ^ changed) & 0x200000) {
			asm volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(1));
			known = (d >> 26) & 1;
		}
	}
	return known;
}

// The bit of each of the sixteen bytes at bytes that equals byte.
SSE2 static inline unsigned int equal_bytes(libc_sixteen bytes, char byte)
{
	libc_sixteen pattern = {byte, byte, byte, byte, byte, byte, byte, byte,
				byte, byte, byte, byte, byte, byte, byte, byte};

	return (unsigned int)__builtin_ia32_pmovmskb128((libc_sixteen)(bytes == pattern));
}

// As stage_line_ends (string_steps.h), sixteen bytes a step, while sixteen
// and a CR LF fit; returns where the putting stopped, and leaves the rest,
// fewer than sixteen bytes or too little room, to the caller.
SSE2 static inline char *stage_sixteens(char *to, char *end, const char **from_bytes,
					size_t *length)
{
	const char *from = *from_bytes;
	size_t left = *length;

	while (left >= 16 && end - to >= 17) {
		size_t take = left < (size_t)(end - to) - 1 ? left : (size_t)(end - to) - 1;
		const char *last = from + take - 16;	// where the last sixteen may start
		const char *at = from;
		ptrdiff_t shift = to - from;
		unsigned int found;

		for (;;) {
			libc_sixteen bytes = *(const libc_loose_sixteen *)at;

			found = equal_bytes(bytes, '\n');
			*(libc_loose_sixteen *)(at + shift) = bytes;
			if (found != 0)
				break;
			at += 16;
			if (at > last)
				break;
		}
		if (found != 0) {
			size_t run = (size_t)__builtin_ctz(found);
			char *line_end = (char *)at + shift + run;

			line_end[0] = '\r';
			line_end[1] = '\n';
			to = line_end + 2;
			at += run + 1;
		} else {
			to = (char *)at + shift;
		}
		left -= (size_t)(at - from);
		from = at;
	}
	*from_bytes = from;
	*length = left;
	return to;
}

#endif

// SPDX-License-Identifier: ISC
// Sixteen bytes a step with SSE2, for the processors that have it, which are
// all that OS/2 runs on today (the copies of a record's texts in
// platform/os2); the word loops remain for the others.
// Only the functions marked SSE2 use it, and only once processor_has_sse2
// said so.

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

#endif

// SPDX-License-Identifier: ISC
// A record's texts 32 bytes a step, where the processor has AVX2 and BMI1 and
// the system keeps the upper halves of the registers (as Linux does under
// 2ine; a system that does not says so through XGETBV): the host's way
// (platform/x86/put_record_texts.cpp), with its masks in 32-bit words. The
// LFs of every part are gathered on the way; a record with any, wherever
// they lie, is put again by words.

#include "texts.h"

#define AVX2 __attribute__((target("avx2,bmi")))

typedef char libc_32 __attribute__((vector_size(32)));
typedef char libc_loose_32 __attribute__((vector_size(32), aligned(1), may_alias));

// CPUID leaf 1 says the system saves the extended state (OSXSAVE) and the
// processor has AVX, XGETBV that the system saves the upper halves, and leaf
// 7 that the processor has AVX2 and BMI1. PAVEND_SIXTEENS_ONLY (a build for
// the tests) says no whatever the processor.
int system_has_avx2()
{
	unsigned int a, b, c, d, low, high;

#ifdef PAVEND_SIXTEENS_ONLY
	return 0;
#endif
	if (!processor_has_sse2())
		return 0;	// nor CPUID beyond what that asked
	asm volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(0));
	if (a < 7)
		return 0;
	asm volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(1));
	if ((c & 0x18000000u) != 0x18000000u)
		return 0;
	asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
	if ((low & 6) != 6)
		return 0;
	asm volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(7), "c"(0));
	return (b & 0x28u) == 0x28u;
}

// The NULs of the 32 bytes at bytes, stored at to, one bit each; their LFs
// go into line_feeds.
AVX2 static inline unsigned int nul_bits(const char *bytes, char *to, libc_32 *line_feeds)
{
	const libc_32 zero = {};
	const libc_32 line_feed = zero + '\n';
	libc_32 part = *(const libc_loose_32 *)bytes;

	*(libc_loose_32 *)to = part;
	*line_feeds = __builtin_ia32_pcmpeqb256(part, line_feed) | *line_feeds;
	// Gathered here, not after the last part: the compiler would keep every
	// part until then, more than the eight registers of 32-bit code hold.
	asm("" : "+x"(*line_feeds));
	return (unsigned int)__builtin_ia32_pmovmskb256(__builtin_ia32_pcmpeqb256(part, zero));
}

AVX2 char *put_record_texts_by_32s(char *out, const QuestionRecord *record)
{
	char *const out_start = out;
	const char *field = record->bytes;
	libc_32 line_feeds = {};
	size_t j;

	// The question's four quarters, the last first, as the copy by
	// sixteens takes them.
	size_t length = first_stop(nul_bits(field + 96, out + 96, &line_feeds), 32);

	length = first_stop(nul_bits(field + 64, out + 64, &line_feeds), 32 + length);
	length = first_stop(nul_bits(field + 32, out + 32, &line_feeds), 32 + length);
	length = first_stop(nul_bits(field, out, &line_feeds), 32 + length);
	out = put_end(out + length, 0);
	// TZCNT gives 32 for an answer without a NUL.
	for (j = 0, field += question_size; j < answer_count; j++, field += answer_size)
		out = put_end(out + __builtin_ia32_tzcnt_u32(nul_bits(field, out, &line_feeds)), j + 1);
	if (__builtin_ia32_pmovmskb256(line_feeds) != 0)
		return put_record_texts_by_words(out_start, record);
	return out;
}

// SPDX-License-Identifier: ISC
// The texts of a record in one pass of AVX2: each field is loaded once, stored
// at its whole width and compared with zero, and the lowest NUL of its mask
// says how far the block goes on. For the host and Windows builds on x86;
// processors without AVX2 and BMI1 take the named default, field by field.
// Where lines end in CR LF (Windows), a record with a LF anywhere in its
// fields, which is rare, goes field by field too, which puts each LF of a
// text as CR LF.

#include <immintrin.h>
#include <stdint.h>

#include "texts_avx2.h"
#include "texts_by_field.h"

static_assert(question_size == 4 * 32 && answer_size == 32 && answer_count == 4,
	      "the loads below follow the record's layout");

#define WIDE __attribute__((target("avx2,bmi")))

WIDE static inline uint64_t nul_bits(__m256i chunk)
{
	return (uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, _mm256_setzero_si256()));
}

// TZCNT of a 32-bit mask, 32 for none, into a register of 64 bits: the
// instruction clears the upper half itself, which the compiler would do
// again after the intrinsic.
WIDE static inline uint64_t length_of(uint64_t nuls)
{
	uint64_t length;

	asm("tzcntl %k1, %k0" : "=r"(length) : "r"(nuls) : "cc");
	return length;
}

// The question's length from the NULs of its halves: the lowest in the first,
// or, with none there (TZCNT sets the carry flag), 64 and the lowest in the
// second. A conditional move, not a branch, as lengths on either side of 64
// are common, and the compiler makes a branch of it.
WIDE static inline uint64_t question_length(uint64_t low, uint64_t high)
{
	uint64_t length, high_length = 64 + _tzcnt_u64(high);

	asm("tzcntq %1, %0\n\tcmovcq %2, %0" : "=&r"(length) : "r"(low), "r"(high_length) : "cc");
	return length;
}

// The text end after text i, at its fixed width.
static inline char *put_end(char *out, size_t i)
{
	memcpy(out, text_ends[i], text_end_width);
	return out + text_end_lengths[i];
}

// Whether any of the record's 256 bytes is a LF.
WIDE static inline int has_line_feed(const __m256i *field)
{
	const __m256i line_feeds = _mm256_set1_epi8('\n');
	__m256i found = _mm256_cmpeq_epi8(_mm256_loadu_si256(field), line_feeds);

	for (size_t i = 1; i < record_size / 32; i++)
		found = _mm256_or_si256(found,
					_mm256_cmpeq_epi8(_mm256_loadu_si256(field + i), line_feeds));
	return !_mm256_testz_si256(found, found);
}

// Out of line, so that the usual record keeps its registers.
__attribute__((noinline)) static char *put_line_feeds_by_field(char *out,
							     const QuestionRecord *record)
{
	return put_record_texts_by_field(out, record);
}

WIDE char *put_record_texts_avx2(char *out, const QuestionRecord *record)
{
	const __m256i *field = (const __m256i *)record->bytes;

	if (line_end_length != 1 && has_line_feed(field))
		return put_line_feeds_by_field(out, record);

	__m256i q0 = _mm256_loadu_si256(field), q1 = _mm256_loadu_si256(field + 1);
	__m256i q2 = _mm256_loadu_si256(field + 2), q3 = _mm256_loadu_si256(field + 3);
	__m256i *to = (__m256i *)out;

	_mm256_storeu_si256(to, q0);
	_mm256_storeu_si256(to + 1, q1);
	_mm256_storeu_si256(to + 2, q2);
	_mm256_storeu_si256(to + 3, q3);

	uint64_t low = nul_bits(q0) | nul_bits(q1) << 32;
	uint64_t high = nul_bits(q2) | nul_bits(q3) << 32;

	out = put_end(out + question_length(low, high), 0);
	for (size_t j = 0; j < answer_count; j++) {
		__m256i answer = _mm256_loadu_si256(field + 4 + j);

		_mm256_storeu_si256((__m256i *)out, answer);
		out = put_end(out + length_of(nul_bits(answer)), j + 1);
	}
	return out;
}

static char *choose_and_put(char *out, const QuestionRecord *record);
static char *(*put)(char *, const QuestionRecord *) = choose_and_put;

// The sanitizer build keeps to the portable way, so that the tests cover both
// (its fuzz target holds the wide way against it).
#ifdef PAVEND_BY_FIELD_ONLY
static const int by_field_only = 1;
#else
static const int by_field_only = 0;
#endif

// Settles the processor's way at the first record, then takes it.
static char *choose_and_put(char *out, const QuestionRecord *record)
{
	__builtin_cpu_init();
	put = !by_field_only && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi")
		      ? put_record_texts_avx2
		      : put_record_texts_by_field;
	return put(out, record);
}

char *put_record_texts(char *out, const QuestionRecord *record)
{
	return put(out, record);
}

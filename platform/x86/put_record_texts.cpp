// SPDX-License-Identifier: ISC
// The texts of a record in one pass of AVX2: each field is loaded once, stored
// at its whole width and compared with zero, and the lowest NUL of its mask
// says how far the block goes on. For the host and Windows builds on x86;
// processors without AVX2 and BMI1 take the named default, field by field.

#include <immintrin.h>
#include <stdint.h>

#include "texts_avx2.h"
#include "texts_by_field.h"

static_assert(question_size == 4 * 32 && answer_size == 32 && answer_count == 4,
	      "the loads below follow the record's layout");

#define WIDE __attribute__((target("avx2,bmi")))

WIDE static inline uint32_t nul_bits(__m256i chunk)
{
	return (uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, _mm256_setzero_si256()));
}

// The text end after text i, at its fixed width.
static inline char *put_end(char *out, size_t i)
{
	memcpy(out, text_ends[i], text_end_width);
	return out + text_end_lengths[i];
}

// TZCNT gives the width for a mask without a NUL: 32, or 64.
WIDE char *put_record_texts_avx2(char *out, const QuestionRecord *record)
{
	const __m256i *field = (const __m256i *)record->bytes;
	__m256i q0 = _mm256_loadu_si256(field), q1 = _mm256_loadu_si256(field + 1);
	__m256i q2 = _mm256_loadu_si256(field + 2), q3 = _mm256_loadu_si256(field + 3);
	uint64_t low = nul_bits(q0) | (uint64_t)nul_bits(q1) << 32;
	uint64_t high = nul_bits(q2) | (uint64_t)nul_bits(q3) << 32;
	uint64_t low_length = _tzcnt_u64(low);
	__m256i *to = (__m256i *)out;
	size_t j;

	_mm256_storeu_si256(to, q0);
	_mm256_storeu_si256(to + 1, q1);
	_mm256_storeu_si256(to + 2, q2);
	_mm256_storeu_si256(to + 3, q3);
	// Without a branch, as question lengths on either side of 64 are common:
	// low_length >> 6 is 1 only when the first half holds no NUL.
	out = put_end(out + low_length + (_tzcnt_u64(high) & (0 - (low_length >> 6))), 0);
	for (j = 0; j < answer_count; j++) {
		__m256i answer = _mm256_loadu_si256(field + 4 + j);

		_mm256_storeu_si256((__m256i *)out, answer);
		out = put_end(out + _tzcnt_u32(nul_bits(answer)), j + 1);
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


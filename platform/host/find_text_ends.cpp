// SPDX-License-Identifier: ISC
// The texts of a whole record from one pass of wide compares: a bit mask of
// the record's NUL bytes, whose lowest set bit in each field ends its text.
// SSE2 is in every x86-64; AVX2, where the processor has it, takes half the
// compares.

#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))

#include <immintrin.h>
#include <stdint.h>

#include "pavend.h"

static_assert(question_size == 128 && answer_size == 32 && answer_count == 4,
	      "the masks below follow the record's layout");

// The text that a field's mask ends: the lowest NUL, else the whole width.
static inline void set_text(QuestionText *text, const char *field, uint32_t nul_bits, size_t width)
{
	text->bytes = field;
	text->length = nul_bits != 0 ? (size_t)__builtin_ctz(nul_bits) : width;
}

static inline void set_question(QuestionText *text, const char *field, uint64_t low, uint64_t high)
{
	text->bytes = field;
	if (low != 0)
		text->length = (size_t)__builtin_ctzll(low);
	else if (high != 0)
		text->length = 64 + (size_t)__builtin_ctzll(high);
	else
		text->length = question_size;
}

// One bit a byte for the 16 bytes at bytes.
static inline uint32_t nul_bits_16(const char *bytes)
{
	__m128i chunk = _mm_loadu_si128((const __m128i *)bytes);

	return (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_setzero_si128()));
}

static inline uint32_t nul_bits_32_sse2(const char *bytes)
{
	return nul_bits_16(bytes) | nul_bits_16(bytes + 16) << 16;
}

static void find_with_sse2(const char *bytes, QuestionRecord *record)
{
	uint64_t low = nul_bits_32_sse2(bytes) | (uint64_t)nul_bits_32_sse2(bytes + 32) << 32;
	uint64_t high = nul_bits_32_sse2(bytes + 64) | (uint64_t)nul_bits_32_sse2(bytes + 96) << 32;
	size_t j;

	set_question(&record->question, bytes, low, high);
	for (j = 0; j < answer_count; j++) {
		const char *field = bytes + question_size + j * answer_size;

		set_text(&record->answers[j], field, nul_bits_32_sse2(field), answer_size);
	}
}

__attribute__((target("avx2"))) static inline uint32_t nul_bits_32_avx2(const char *bytes)
{
	__m256i chunk = _mm256_loadu_si256((const __m256i *)bytes);

	return (uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, _mm256_setzero_si256()));
}

__attribute__((target("avx2"))) static void find_with_avx2(const char *bytes, QuestionRecord *record)
{
	uint64_t low = nul_bits_32_avx2(bytes) | (uint64_t)nul_bits_32_avx2(bytes + 32) << 32;
	uint64_t high = nul_bits_32_avx2(bytes + 64) | (uint64_t)nul_bits_32_avx2(bytes + 96) << 32;
	size_t j;

	set_question(&record->question, bytes, low, high);
	for (j = 0; j < answer_count; j++) {
		const char *field = bytes + question_size + j * answer_size;

		set_text(&record->answers[j], field, nul_bits_32_avx2(field), answer_size);
	}
}

static void choose_and_find(const char *bytes, QuestionRecord *record);
static void (*find)(const char *, QuestionRecord *) = choose_and_find;

// The sanitizer build keeps to SSE2, so that the tests cover both ways.
#ifdef PAVEND_SSE2_ONLY
static const int sse2_only = 1;
#else
static const int sse2_only = 0;
#endif

// Settles the processor's way at the first record, then takes it.
static void choose_and_find(const char *bytes, QuestionRecord *record)
{
	__builtin_cpu_init();
	find = !sse2_only && __builtin_cpu_supports("avx2") ? find_with_avx2 : find_with_sse2;
	find(bytes, record);
}

void find_text_ends(const char *bytes, QuestionRecord *record)
{
	find(bytes, record);
}

#else

#include "../portable/find_text_ends.cpp"

#endif

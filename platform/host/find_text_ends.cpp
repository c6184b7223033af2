// The texts of a whole record from one pass of 16-byte compares: a bit mask
// of the record's NUL bytes, whose lowest set bit in each field ends its text.

#if defined(__SSE2__)

#include <emmintrin.h>
#include <stdint.h>

#include "pavend.h"

static_assert(question_size == 128 && answer_size == 32 && answer_count == 4,
	      "the masks below follow the record's layout");

static inline uint32_t nul_bits(const char *bytes)
{
	__m128i chunk = _mm_loadu_si128((const __m128i *)bytes);

	return (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_setzero_si128()));
}

// 32 bits, one a byte, for the 32 bytes at bytes.
static inline uint32_t nul_bits_32(const char *bytes)
{
	return nul_bits(bytes) | nul_bits(bytes + 16) << 16;
}

static inline size_t text_length(uint32_t bits, size_t width)
{
	return bits != 0 ? (size_t)__builtin_ctz(bits) : width;
}

void find_text_ends(const char *bytes, QuestionRecord *record)
{
	uint64_t low = nul_bits_32(bytes) | (uint64_t)nul_bits_32(bytes + 32) << 32;
	uint64_t high = nul_bits_32(bytes + 64) | (uint64_t)nul_bits_32(bytes + 96) << 32;
	size_t j;

	record->question.bytes = bytes;
	if (low != 0)
		record->question.length = (size_t)__builtin_ctzll(low);
	else if (high != 0)
		record->question.length = 64 + (size_t)__builtin_ctzll(high);
	else
		record->question.length = question_size;
	for (j = 0; j < answer_count; j++) {
		const char *field = bytes + question_size + j * answer_size;

		record->answers[j].bytes = field;
		record->answers[j].length = text_length(nul_bits_32(field), answer_size);
	}
}

#else

#include "../portable/find_text_ends.cpp"

#endif

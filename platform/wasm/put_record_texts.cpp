// SPDX-License-Identifier: ISC
// The texts of a record in one pass of WebAssembly's 128-bit SIMD: each
// field is loaded once, stored at its whole width and compared with zero,
// and the lowest NUL of its mask says how far the block goes on. Field by
// field, through memchr and memcpy, a record cost the module about four times
// what it costs the host.

#include "pavend.h"

static_assert(question_size == 8 * 16 && answer_size == 2 * 16 && answer_count == 4,
	      "the loads below follow the record's layout");

typedef char bytes16 __attribute__((vector_size(16), aligned(1)));

static inline bytes16 load(const char *at)
{
	return *(const bytes16 *)at;
}

static inline void store(char *at, bytes16 bytes)
{
	*(bytes16 *)at = bytes;
}

// One bit for each NUL among the 16 bytes, the first byte's lowest.
static inline unsigned int nul_bits(bytes16 bytes)
{
	return (unsigned int)__builtin_wasm_bitmask_i8x16(bytes == (bytes16){});
}

// The text end after text i, at its fixed width.
static inline char *put_end(char *out, size_t i)
{
	__builtin_memcpy(out, text_ends[i], text_end_width);
	return out + text_end_lengths[i];
}

char *put_record_texts(char *out, const QuestionRecord *record)
{
	const char *field = record->bytes;
	unsigned long long low = 0, high = 0;
	size_t i, j;

	for (i = 0; i < 4; i++) {
		bytes16 lower = load(field + 16 * i), upper = load(field + 64 + 16 * i);

		store(out + 16 * i, lower);
		store(out + 64 + 16 * i, upper);
		low |= (unsigned long long)nul_bits(lower) << (16 * i);
		high |= (unsigned long long)nul_bits(upper) << (16 * i);
	}
	// A field without a NUL is text over its whole width.
	out = put_end(out + (low != 0 ? __builtin_ctzll(low) : high != 0 ? 64 + __builtin_ctzll(high) : 128),
		      0);
	field += question_size;
	for (j = 0; j < answer_count; j++, field += answer_size) {
		bytes16 first = load(field), second = load(field + 16);
		// The bit above the field's 32 gives its width when it holds no NUL.
		unsigned long long nuls = nul_bits(first) | nul_bits(second) << 16 | 1ULL << 32;

		store(out, first);
		store(out + 16, second);
		out = put_end(out + (size_t)__builtin_ctzll(nuls), j + 1);
	}
	return out;
}

// SPDX-License-Identifier: ISC
// A record's texts a word at a time, or sixteen bytes where the processor has
// SSE2: each part of a field is stored as it is tested for a NUL, so a text
// costs one pass, where memchr and memcpy would cost two. For OS/2, whose
// processors today scan and copy short strings far faster so than with
// string instructions.

#include "pavend.h"
#include "string_steps.h"

static_assert(question_size % 8 == 0 && answer_size % 8 == 0 && text_end_width == 8,
	      "fields are whole pairs of words, and a text end one pair");

// Two words a step, tested together. The words after the NUL's are stored
// too: they stay inside the field's width.
static inline char *put_text(char *out, const char *field, size_t width, size_t end)
{
	const char *field_end = field + width;

	for (; field != field_end; field += 8, out += 8) {
		unsigned int low = ((const libc_word *)field)[0];
		unsigned int high = ((const libc_word *)field)[1];
		unsigned int low_flags = zero_bytes(low);
		unsigned int high_flags = zero_bytes(high);

		((libc_word *)out)[0] = low;
		((libc_word *)out)[1] = high;
		if ((low_flags | high_flags) != 0) {
			out += low_flags != 0 ? first_flagged(low_flags) : 4 + first_flagged(high_flags);
			break;
		}
	}
	((libc_word *)out)[0] = ((const libc_word *)text_ends[end])[0];
	((libc_word *)out)[1] = ((const libc_word *)text_ends[end])[1];
	return out + text_end_lengths[end];
}

static char *put_record_texts_by_words(char *out, const QuestionRecord *record)
{
	const char *answer = record->bytes + question_size;
	size_t j;

	out = put_text(out, record->bytes, question_size, 0);
	for (j = 0; j < answer_count; j++, answer += answer_size)
		out = put_text(out, answer, answer_size, j + 1);
	return out;
}

// Sixteen bytes a step where the processor has SSE2: every field is stored
// whole, and the NULs of its parts give its length without a loop.
SSE2 static inline unsigned int nul_bits(const char *bytes, char *to)
{
	libc_sixteen part = *(const libc_loose_sixteen *)bytes;

	*(libc_loose_sixteen *)to = part;
	return equal_bytes(part, '\0');
}

SSE2 static inline char *put_end(char *out, size_t end)
{
	((libc_word *)out)[0] = ((const libc_word *)text_ends[end])[0];
	((libc_word *)out)[1] = ((const libc_word *)text_ends[end])[1];
	return out + text_end_lengths[end];
}

SSE2 static char *put_record_texts_by_sixteens(char *out, const QuestionRecord *record)
{
	const char *field = record->bytes;
	size_t length = question_size;
	size_t part;
	size_t j;

	static_assert(question_size == 8 * 16 && answer_size == 2 * 16,
		      "the parts below follow the record's layout");
	for (part = 0; part < question_size; part += 32) {
		unsigned int nuls = nul_bits(field + part, out + part) |
				    nul_bits(field + part + 16, out + part + 16) << 16;

		if (nuls != 0) {
			length = part + (size_t)__builtin_ctz(nuls);
			break;
		}
	}
	// The parts after the NUL's are stored too, as the copy by words does.
	for (part += 32; part < question_size; part += 16)
		nul_bits(field + part, out + part);
	out = put_end(out + length, 0);
	for (j = 0, field += question_size; j < answer_count; j++, field += answer_size) {
		unsigned int nuls = nul_bits(field, out) | nul_bits(field + 16, out + 16) << 16;

		out = put_end(out + (nuls != 0 ? (size_t)__builtin_ctz(nuls) : answer_size), j + 1);
	}
	return out;
}

char *put_record_texts(char *out, const QuestionRecord *record)
{
	return processor_has_sse2() ? put_record_texts_by_sixteens(out, record)
				    : put_record_texts_by_words(out, record);
}

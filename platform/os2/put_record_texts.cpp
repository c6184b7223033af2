// SPDX-License-Identifier: ISC
// A record's texts a word at a time: each word of a field is stored as it is
// tested for a NUL, so a text costs one pass, where memchr and memcpy would
// cost two. For OS/2, whose processors today scan and copy short strings far
// faster in words than with string instructions.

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

char *put_record_texts(char *out, const QuestionRecord *record)
{
	const char *answer = record->bytes + question_size;
	size_t j;

	out = put_text(out, record->bytes, question_size, 0);
	for (j = 0; j < answer_count; j++, answer += answer_size)
		out = put_text(out, answer, answer_size, j + 1);
	return out;
}

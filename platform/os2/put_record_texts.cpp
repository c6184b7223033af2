// SPDX-License-Identifier: ISC
// A record's texts a word at a time, or in wider steps where the processor
// has them (texts.h): each part of a field is stored as it is tested, so a
// text costs one pass, where memchr and memcpy would cost two. For OS/2,
// whose processors today scan and copy short strings far faster so than with
// string instructions.

#include "texts.h"

// The text in field, width bytes at most, that holds a LF: put a byte at a
// time, each LF as CR LF, out of line, as rare as such a text is.
__attribute__((noinline)) static char *put_lines(char *out, const char *field, size_t width)
{
	for (const char *end = field + width; field != end && *field != '\0'; field++) {
		if (*field == '\n')
			*out++ = '\r';
		*out++ = *field;
	}
	return out;
}

// Two words a step, tested together for a NUL or a LF, whichever comes
// first. The words after the NUL's are stored too: they stay inside the
// field's width. Out of line, as the program's size allows: only processors
// without SSE2 take it.
__attribute__((noinline)) static char *put_text(char *out, const char *field, size_t width,
						 size_t end)
{
	const char *const start = field;
	char *const out_start = out;
	const char *field_end = field + width;

	for (; field != field_end; field += 8, out += 8) {
		unsigned int low = ((const libc_word *)field)[0];
		unsigned int high = ((const libc_word *)field)[1];
		unsigned int low_flags = zero_bytes(low) | zero_bytes(low ^ 0x0A0A0A0Au);
		unsigned int high_flags = zero_bytes(high) | zero_bytes(high ^ 0x0A0A0A0Au);

		((libc_word *)out)[0] = low;
		((libc_word *)out)[1] = high;
		if ((low_flags | high_flags) != 0) {
			size_t at = low_flags != 0 ? first_flagged(low_flags) : 4 + first_flagged(high_flags);

			if (field[at] == '\n')
				return put_end(put_lines(out_start, start, width), end);
			out += at;
			break;
		}
	}
	return put_end(out, end);
}

char *put_record_texts_by_words(char *out, const QuestionRecord *record)
{
	const char *answer = record->bytes + question_size;
	size_t j;

	out = put_text(out, record->bytes, question_size, 0);
	for (j = 0; j < answer_count; j++, answer += answer_size)
		out = put_text(out, answer, answer_size, j + 1);
	return out;
}

static char *choose_and_put(char *out, const QuestionRecord *record);
static char *(*put)(char *, const QuestionRecord *) = choose_and_put;

// Settles the processor's way at the first record, then takes it.
static char *choose_and_put(char *out, const QuestionRecord *record)
{
	put = system_has_avx2()	     ? put_record_texts_by_32s
	      : processor_has_sse2() ? put_record_texts_by_sixteens
				     : put_record_texts_by_words;
	return put(out, record);
}

char *put_record_texts(char *out, const QuestionRecord *record)
{
	return put(out, record);
}

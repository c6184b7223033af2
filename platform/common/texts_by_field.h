// SPDX-License-Identifier: ISC
// The texts of a record one field at a time, through memchr and memcpy: the
// named default for processors without a wider way, in line wherever it is
// called, so that the builds that take it pay no call for it. Where lines end
// in CR LF, each LF of a text is put as CR LF.

#ifndef PAVEND_TEXTS_BY_FIELD_H
#define PAVEND_TEXTS_BY_FIELD_H

#include <string.h>

#include "pavend.h"

static_assert(line_end_length == 1 || line_end_length == 2, "a line ends in LF or in CR LF");

// A text that holds a LF, where lines end in CR LF: out of line, as rare as
// it is.
__attribute__((noinline)) static inline char *put_lines_by_field(char *out, const char *text,
								  size_t length)
{
	for (; length != 0; length--, text++) {
		if (*text == '\n')
			*out++ = '\r';
		*out++ = *text;
	}
	return out;
}

static inline char *put_text_by_field(char *out, const char *field, size_t width, size_t end)
{
	const char *nul = (const char *)memchr(field, '\0', width);
	size_t length = nul ? (size_t)(nul - field) : width;

	if (line_end_length == 2 && memchr(field, '\n', length) != NULL) {
		out = put_lines_by_field(out, field, length);
	} else {
		memcpy(out, field, length);
		out += length;
	}
	// At its fixed width: a few moves in line, where a call would cost more.
	memcpy(out, text_ends[end], text_end_width);
	return out + text_end_lengths[end];
}

static inline char *put_record_texts_by_field(char *out, const QuestionRecord *record)
{
	const char *answer = record->bytes + question_size;
	size_t j;

	out = put_text_by_field(out, record->bytes, question_size, 0);
	for (j = 0; j < answer_count; j++, answer += answer_size)
		out = put_text_by_field(out, answer, answer_size, j + 1);
	return out;
}

#endif

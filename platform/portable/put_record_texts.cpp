// SPDX-License-Identifier: ISC
// The texts of a record one field at a time, through memchr and memcpy, for
// platforms without a wider way of their own.

#include <string.h>

#include "pavend.h"

static char *put_text(char *out, const char *field, size_t width, size_t end)
{
	const char *nul = (const char *)memchr(field, '\0', width);
	size_t length = nul ? (size_t)(nul - field) : width;

	memcpy(out, field, length);
	out += length;
	// At its fixed width: a few moves in line, where a call would cost more.
	memcpy(out, text_ends[end], text_end_width);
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

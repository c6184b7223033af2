// SPDX-License-Identifier: ISC
// The texts of a record one field at a time, through memchr and memcpy: the
// named default for processors without a wider way, in line wherever it is
// called, so that the builds that take it pay no call for it.

#ifndef PAVEND_TEXTS_BY_FIELD_H
#define PAVEND_TEXTS_BY_FIELD_H

#include <string.h>

#include "pavend.h"

// Texts go out as they stand: a LF in one stays one.
static_assert(line_end_length == 1, "a build whose lines end in more than LF puts its own texts");

static inline char *put_text_by_field(char *out, const char *field, size_t width, size_t end)
{
	const char *nul = (const char *)memchr(field, '\0', width);
	size_t length = nul ? (size_t)(nul - field) : width;

	memcpy(out, field, length);
	out += length;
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

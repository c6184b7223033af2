// SPDX-License-Identifier: ISC
// The texts of a whole record, one field at a time, for platforms without a
// wider scan of their own.

#include <string.h>

#include "pavend.h"

static void find_end(QuestionText *text, const char *bytes, size_t width)
{
	const char *nul = (const char *)memchr(bytes, '\0', width);

	text->bytes = bytes;
	text->length = nul ? (size_t)(nul - bytes) : width;
}

void find_text_ends(const char *bytes, QuestionRecord *record)
{
	size_t j;

	find_end(&record->question, bytes, question_size);
	for (j = 0; j < answer_count; j++)
		find_end(&record->answers[j], bytes + question_size + j * answer_size, answer_size);
}

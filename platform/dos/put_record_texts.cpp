// SPDX-License-Identifier: ISC
// The DOS build's texts, with their CR LF already in place, so that the
// listing goes out as it stands. Each text is one scan for its NUL and one
// for a LF within it, then a copy four bytes a step: the C library's string
// instructions, which cost a step per element where each instruction is
// counted.

#include "pavend.h"
#include "string_steps.h"

static_assert(line_end_length == 2, "each LF of a text becomes the CR LF of DOS's text files");

typedef unsigned long text_word __attribute__((may_alias, aligned(1)));
static_assert(sizeof(text_word) == 4 && text_end_width % 4 == 0, "text ends are copied in words");

// A text that holds a LF, as rare as that is: put as text mode would write
// it, each LF as CR LF, out of line. Each of its bytes takes two at most.
__attribute__((noinline)) static char *put_lines(char *out, const char *text, size_t length)
{
	return out + stage_line_ends(out, 2 * length, &text, &length);
}

// One text and the end after it: a scan for its NUL, one of the text for a
// LF, then a copy of whole words, which may run up to three bytes past the
// text (still inside its field), where the text end then lies.
__attribute__((always_inline)) static inline char *put_text(char *out, const char *field, size_t width,
							   size_t end)
{
	const char *nul = find_byte(field, '\0', width);
	size_t length = nul != NULL ? (size_t)(nul - field) : width;
	const text_word *from = (const text_word *)text_ends[end];
	text_word *to;
	size_t i;

	if (find_byte(field, '\n', length) != NULL) {
		out = put_lines(out, field, length);
	} else {
		copy_bytes(out, field, (length + 3) / 4 * 4);
		out += length;
	}
	to = (text_word *)out;
	for (i = 0; i < (text_end_lengths[end] + 3u) / 4; i++)
		to[i] = from[i];
	return out + text_end_lengths[end];
}

char *put_record_texts(char *out, const QuestionRecord *record)
{
	const char *bytes = record->bytes;

	out = put_text(out, bytes, question_size, 0);
	out = put_text(out, bytes + question_size, answer_size, 1);
	out = put_text(out, bytes + question_size + answer_size, answer_size, 2);
	out = put_text(out, bytes + question_size + 2 * answer_size, answer_size, 3);
	return put_text(out, bytes + question_size + 3 * answer_size, answer_size, 4);
}

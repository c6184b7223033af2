// SPDX-License-Identifier: ISC
// The DOS build's texts, with their CR LF already in place, so that the
// listing goes out as it stands. Each text is one scan for its NUL and one
// for a LF within it, then a copy four bytes a step: string instructions,
// which cost a step per element where each instruction is counted, with few
// instructions around them.

#include "pavend.h"

static_assert(line_end_length == 2, "each LF of a text becomes the CR LF of DOS's text files");

typedef unsigned long text_word __attribute__((may_alias, aligned(1)));
static_assert(sizeof(text_word) == 4 && text_end_width % 4 == 0, "text ends are copied in words");

// The bytes of the field up to its first NUL and that NUL, or the whole
// field: never none.
__attribute__((always_inline)) static inline size_t scan_text(const char *field, size_t width)
{
	size_t left = width;

	asm("repne scasb" : "+D"(field), "+c"(left) : "a"(0), "m"(*(const char(*)[128])field));
	return width - left;
}

// Whether the length bytes at text, one at least, hold a LF.
__attribute__((always_inline)) static inline bool has_line_feed(const char *text, size_t length)
{
	bool found;

	asm("repne scasb"
	    : "+D"(text), "+c"(length), "=@ccz"(found)
	    : "a"('\n'), "m"(*(const char(*)[128])text));
	return found;
}

// Copies words four-byte words from from to to.
__attribute__((always_inline)) static inline void copy_words(char *to, const char *from, size_t words)
{
	asm volatile("rep movsl" : "+D"(to), "+S"(from), "+c"(words) : : "memory");
}

// A text that holds a LF, as rare as that is: each run up to a LF copied,
// then CR LF.
__attribute__((noinline)) static char *put_lines(char *out, const char *text, size_t length)
{
	for (;;) {
		size_t run = 0;

		while (run < length && text[run] != '\n')
			run++;
		__builtin_memcpy(out, text, run);
		out += run;
		if (run == length)
			return out;
		*out++ = '\r';
		*out++ = '\n';
		text += run + 1;
		length -= run + 1;
	}
}

// One text and the end after it. The scan for a LF takes the NUL too, which
// is none. The copy of whole words may run up to three bytes past the text
// (the NUL among them), where the text end then lies.
__attribute__((always_inline)) static inline char *put_text(char *out, const char *field, size_t width,
							   size_t end)
{
	size_t scanned = scan_text(field, width);
	const text_word *from = (const text_word *)text_ends[end];
	text_word *to;
	size_t i;

	if (has_line_feed(field, scanned)) {
		out = put_lines(out, field, scanned - (field[scanned - 1] == '\0'));
	} else {
		copy_words(out, field, (scanned + 3) / 4);
		out += scanned;
		out -= out[-1] == '\0';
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

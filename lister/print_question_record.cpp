// Prints one record as its block of eight lines and keeps the running number.

#include <string.h>

#include "pavend.h"

long long question_count;

// Shift-JIS: "問題：" before the number, "○：" and "×：" before the answers.
static const char question_label[] = "\x96\xE2\x91\xE8\x81\x46";
static const char right_label[] = "\t\x81\x9B\x81\x46";
static const char wrong_label[] = "\t\x81\x7E\x81\x46";
static_assert(sizeof question_label == 6 + 1 && sizeof right_label == 5 + 1 &&
		      sizeof wrong_label == sizeof right_label,
	      "block_room counts these labels");

static char *put(char *out, const char *bytes, size_t length)
{
	memcpy(out, bytes, length);
	return out + length;
}

// The digits above 10^9 by subtraction, since a 16-bit build has no 64-bit
// division to call; the rest in 32 bits, which every build divides natively.
static char *put_number(char *out, long long n)
{
	static const long long powers[] = {
		1000000000000000000LL, 100000000000000000LL, 10000000000000000LL,
		1000000000000000LL, 100000000000000LL, 10000000000000LL,
		1000000000000LL, 100000000000LL, 10000000000LL, 1000000000LL
	};
	const int low_digits = 9;
	char low[low_digits];
	char *digit = low + low_digits;
	unsigned long rest;
	int fill = 0;	// digits the low part must show, leading zeros and all

	if (n >= 1000000000LL) {
		int started = 0;

		for (const long long power : powers) {
			char d = '0';

			while (n >= power) {
				n -= power;
				d++;
			}
			if (d != '0' || started) {
				*out++ = d;
				started = 1;
			}
		}
		fill = low_digits;
	}
	rest = (unsigned long)n;
	do {
		*--digit = (char)('0' + rest % 10);
		rest /= 10;
	} while (rest != 0 || low + low_digits - digit < fill);
	memcpy(out, digit, (size_t)(low + low_digits - digit));
	return out + (low + low_digits - digit);
}

// Copies the whole field, a fixed size that compiles to a few moves, and
// keeps only its text.
static char *put_text(char *out, const QuestionText *text, size_t width)
{
	memcpy(out, text->bytes, width);
	return out + text->length;
}

void print_question_record(const QuestionRecord *record)
{
	char *out = output_space(block_room);
	size_t j;

	question_count++;
	out = put(out, question_label, sizeof question_label - 1);
	out = put_number(out, question_count);
	*out++ = '\n';
	out = put_text(out, &record->question, question_size);
	*out++ = '\n';
	*out++ = '\n';
	for (j = 0; j < answer_count; j++) {
		if (j == 0)
			out = put(out, right_label, sizeof right_label - 1);
		else
			out = put(out, wrong_label, sizeof wrong_label - 1);
		out = put_text(out, &record->answers[j], answer_size);
		*out++ = '\n';
	}
	*out++ = '\n';
	output_used(out);
}

// Prints one record as its block of eight lines and keeps the running number.

#include <string.h>

#include "pavend.h"

long long question_count;

// Shift-JIS: "問題：" before the number, "○：" and "×：" before the answers.
static const char question_label[] = "\x96\xE2\x91\xE8\x81\x46";
static const char right_label[] = "\t\x81\x9B\x81\x46";
static const char wrong_label[] = "\t\x81\x7E\x81\x46";

const int number_digits = 19;
const size_t block_room = sizeof question_label - 1 + number_digits + 1 + question_size + 2 +
			  answer_count * (sizeof right_label - 1 + answer_size + 1) + 1;

static char *put(char *out, const char *bytes, size_t length)
{
	memcpy(out, bytes, length);
	return out + length;
}

// Decimal digits by subtraction: a 16-bit build has no 64-bit division to call.
static char *put_number(char *out, long long n)
{
	static const long long powers[number_digits] = {
		1000000000000000000LL, 100000000000000000LL, 10000000000000000LL,
		1000000000000000LL, 100000000000000LL, 10000000000000LL,
		1000000000000LL, 100000000000LL, 10000000000LL, 1000000000LL,
		100000000LL, 10000000LL, 1000000LL, 100000LL, 10000LL, 1000LL,
		100LL, 10LL, 1LL
	};
	int i = 0;

	while (i < number_digits - 1 && n < powers[i])
		i++;
	for (; i < number_digits; i++) {
		char digit = '0';

		while (n >= powers[i]) {
			n -= powers[i];
			digit++;
		}
		*out++ = digit;
	}
	return out;
}

void print_question_record(const QuestionRecord *record)
{
	char *out = output_space(block_room);
	size_t j;

	question_count++;
	out = put(out, question_label, sizeof question_label - 1);
	out = put_number(out, question_count);
	*out++ = '\n';
	out = put(out, record->question.bytes, record->question.length);
	*out++ = '\n';
	*out++ = '\n';
	for (j = 0; j < answer_count; j++) {
		if (j == 0)
			out = put(out, right_label, sizeof right_label - 1);
		else
			out = put(out, wrong_label, sizeof wrong_label - 1);
		out = put(out, record->answers[j].bytes, record->answers[j].length);
		*out++ = '\n';
	}
	*out++ = '\n';
	output_used(out);
}

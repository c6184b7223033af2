// SPDX-License-Identifier: ISC
// Prints records, each as its block of eight lines, and keeps the running number.

#include <string.h>

#include "pavend.h"

long long question_count;

// Shift-JIS: "問題：" before the number (the labels after the texts are
// text_ends in pavend.h).
static const char question_label[] = "\x96\xE2\x91\xE8\x81\x46";
static_assert(sizeof question_label == 6 + 1 && answer_count == 4,
	      "block_room counts these labels, one text end after each text");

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

// The block's first line, the label, the number and a line end, kept as text
// that ends at number_line_end. It already shows the number after the last one
// printed, so it is copied out as it stands and then stepped in place, ready
// for the next record; it is formed afresh only when the count jumps. The
// line is copied at a fixed width, so room for a copy follows its end.
const size_t number_line_room = sizeof question_label - 1 + 19 + line_end_length;
const size_t number_line_copy = 32;
static_assert(number_line_copy >= number_line_room && number_line_copy <= block_room,
	      "the fixed copy holds the longest line and stays inside the block");
static char number_line[number_line_room + number_line_copy];
static char *const number_line_end = number_line + number_line_room;
static char *const last_digit = number_line_end - line_end_length - 1;
static char *number_line_start;
static long long number_shown;	// the count printed last; the line shows the next

// Out of line: a record that needs it is rare, and the others keep their
// registers. Both return where the line now starts.
__attribute__((noinline)) static char *form_number_line(long long n)
{
	char digits[19];
	size_t length = (size_t)(put_number(digits, n) - digits);

	char *digits_start = number_line_end - line_end_length - length;

	number_line_start = digits_start - (sizeof question_label - 1);
	put(number_line_start, question_label, sizeof question_label - 1);
	memcpy(digits_start, digits, length);
	memcpy(number_line_end - line_end_length, PAVEND_LINE_END, line_end_length);
	return number_line_start;
}

// The last digit is a 9: it and the 9s before it turn to 0, and the digit
// before them steps, or a 1 goes in front of them.
__attribute__((noinline)) static char *carry_number_line()
{
	char *digit = last_digit;

	do
		*digit-- = '0';
	while (*digit == '9');
	if (digit >= number_line_start + sizeof question_label - 1) {
		++*digit;
		return number_line_start;
	}
	*digit = '1';
	number_line_start--;
	put(number_line_start, question_label, sizeof question_label - 1);
	return number_line_start;
}

// The loop over a buffer's records keeps the place in the output buffer and
// the number line's start in registers; question_count and output_held are
// settled before each write, where other code may look at them.
size_t print_question_records(const char *bytes, size_t count)
{
	const char *at = bytes;
	const char *counted = bytes;	// the records before it are in question_count
	const char *const end = bytes + count * record_size;
	char *out = output_buffer + output_held;
	char *const last_room = output_buffer + sizeof output_buffer - block_room;
	char *line = number_line_start;
	size_t line_length;

	if (line == NULL || question_count != number_shown)
		line = form_number_line(question_count + 1);
	line_length = (size_t)(number_line_end - line);
	for (; at != end && at[0] != '\0'; at += record_size) {
		QuestionRecord record = {at};

		if (out > last_room) {
			question_count += (at - counted) / record_size;
			counted = at;
			output_used(out);
			flush_output();
			out = output_buffer;
		}
		memcpy(out, line, number_line_copy);
		out += line_length;
		if (*last_digit != '9') {
			++*last_digit;
		} else {
			line = carry_number_line();
			line_length = (size_t)(number_line_end - line);
		}
		out = put_record_texts(out, &record);
	}
	output_used(out);
	question_count += (at - counted) / record_size;
	number_shown = question_count;
	return (size_t)(at - bytes) / record_size;
}

void print_question_record(const QuestionRecord *record)
{
	print_question_records(record->bytes, 1);
}

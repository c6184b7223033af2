// SPDX-License-Identifier: ISC
// pavend: lists a multiple-choice question collection kept in 21 question files.
//
// Everything that differs between builds is in platform.h, the contract that
// each platform folder fills; nothing here tests which system it is built for.

#ifndef PAVEND_H
#define PAVEND_H

#include <stdio.h>

#include "platform.h"

// Layout of a question file: a header area, then records of a question text and
// four answer texts, each field a NUL-ended byte string or text over its width.
const size_t header_size = 112;
const size_t question_size = 128;
const size_t answer_size = 32;
const size_t answer_count = 4;
const size_t record_size = question_size + answer_count * answer_size;
const size_t question_file_count = 21;

// One record as the reader holds it: bytes points at its record_size bytes,
// the question field and the four answer fields in the file's layout. Each
// text ends at its field's first NUL byte, or fills its field.
struct QuestionRecord {
	const char *bytes;
};

extern char drive_letter;
extern long long question_count;	// 64 bits, so the running number never wraps
extern const char question_dir[];
extern char file_name_template[];
extern const char file_suffixes[];
extern int exit_status;

// The bytes of each line end in the listing (PAVEND_LINE_END), and of each
// LF inside a text.
const size_t line_end_length = sizeof PAVEND_LINE_END - 1;

// What follows each text in a block: after the question, two line ends and
// the right answer's label; after each answer but the last, a line end and
// the next wrong answer's label; after the last, the block's end. Each holds
// text_end_lengths[i] bytes, padded with NULs to text_end_width, whole 4-byte
// words, so that a platform may copy it at that fixed width.
// Constants seen by every caller, so that a copy of one at a fixed place can
// take its bytes as they stand. Shift-JIS: "○：" before the right answer,
// "×：" before each wrong one.
const size_t text_end_width = (2 * line_end_length + 5 + 3) / 4 * 4;
#define PAVEND_RIGHT_ANSWER PAVEND_LINE_END PAVEND_LINE_END "\t\x81\x9B\x81\x46"
#define PAVEND_WRONG_ANSWER PAVEND_LINE_END "\t\x81\x7E\x81\x46"
#define PAVEND_BLOCK_END PAVEND_LINE_END PAVEND_LINE_END
inline constexpr char text_ends[answer_count + 1][text_end_width] = {
	PAVEND_RIGHT_ANSWER, PAVEND_WRONG_ANSWER, PAVEND_WRONG_ANSWER, PAVEND_WRONG_ANSWER,
	PAVEND_BLOCK_END
};
inline constexpr unsigned char text_end_lengths[answer_count + 1] = {
	sizeof PAVEND_RIGHT_ANSWER - 1, sizeof PAVEND_WRONG_ANSWER - 1,
	sizeof PAVEND_WRONG_ANSWER - 1, sizeof PAVEND_WRONG_ANSWER - 1, sizeof PAVEND_BLOCK_END - 1
};

int list_question_file(const char *path);
// Prints count records at bytes, each as its block, up to the first end
// record (a question text that begins with a NUL); returns how many it
// printed. print_question_record prints one.
size_t print_question_records(const char *bytes, size_t count);
void print_question_record(const QuestionRecord *record);

// Standard output, buffered here so that a record costs a few copies, not a
// formatted write per line. block_room is the longest block of one record
// (its labels, 19 digits for any positive 64-bit number, the texts, each byte
// of which may be a LF, and the line ends), with room for the fixed-width copy
// of its last text end.
const size_t block_room = 6 + 19 + line_end_length + question_size * line_end_length +
			  2 * line_end_length +
			  answer_count * (5 + answer_size * line_end_length + line_end_length) +
			  line_end_length + text_end_width;
// output_space gives room for length bytes at the end of what is held, and
// output_used keeps what was put there, up to end. Both are in line, as the
// loop over records takes them.
extern char output_buffer[PAVEND_OUTPUT_BUFFER];
extern size_t output_held;
void flush_output();

inline char *output_space(size_t length)
{
	if (sizeof output_buffer - output_held < length)
		flush_output();
	return output_buffer + output_held;
}

inline void output_used(char *end)
{
	output_held = (size_t)(end - output_buffer);
}

void write_output(const char *bytes, size_t length);
// One line on standard error, "pavend: name: message", after whatever listing
// is held; the run goes on, and ends with status 1.
void report_error(const char *name, int error);
void report_message(const char *name, const char *message);
// Text on standard error, each control byte shown as '?'.
void write_error_text(const char *text);

#endif

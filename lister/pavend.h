// SPDX-License-Identifier: ISC
// pavend: lists a multiple-choice question collection kept in 21 question files.
//
// Everything that differs between builds comes from pavend_platform.h, which each
// platform folder supplies; nothing here tests which system it is built for.

#ifndef PAVEND_H
#define PAVEND_H

#include <stdio.h>

#include "pavend_platform.h"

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

// Supplied by the platform: opens a question file by its path as main forms
// it ("Q:\data2\quest\qd0.dat"), for reading in binary. NULL when there is
// nothing to list: no regular file of that name, which is passed over in
// silence, or a failure that the platform has reported through report_error
// or report_message.
FILE *open_question_file(const char *path);
// Supplied by the platform: reads the question file on into buffer, size
// bytes or as many as the file still holds. A short count means its end or
// an error, whose errno then goes to *error; a read that failed is not tried
// again, even after it brought some bytes: on DOS that would ask the user
// about the same fault twice.
size_t read_question_file(FILE *file, char *buffer, size_t size, int *error);
// Supplied by the platform: the name that error lines give the question file
// at path: the path itself, or with the file it stands for on the host, as
// "Q:\data2\quest\qd0.dat (/media/cd/DATA2/QUEST/QD0.DAT)". Valid until the
// next question file is opened.
const char *error_name(const char *path);
// Supplied by the platform: called once at the end of a run that met no
// question file at all and reported nothing. Where drives are the platform's own, it stays silent, as an empty
// drive is no error; the host, whose drives are folders it was told of,
// writes one line on standard error that says where it looked.
void report_no_question_files();
// Supplied by the platform: called after "Bad Drive Letter" went to standard
// output, with the argument that does not begin with a letter. DOS and OS/2
// stay silent; the host and Windows write one line on standard error that
// says how to call the program, or, for what looks like an option or a path,
// what to do instead.
void report_bad_drive(const char *argument);

// What follows each text in a block: after the question, two line feeds and
// the right answer's label; after each answer but the last, a line feed and
// the next wrong answer's label; after the last, the block's end. Each holds
// text_end_lengths[i] bytes, padded with NULs to text_end_width, so that a
// platform may copy it at that fixed width.
const size_t text_end_width = 8;
extern const char text_ends[answer_count + 1][text_end_width];
extern const unsigned char text_end_lengths[answer_count + 1];

// Supplied by the platform: puts the record's five texts at out in their
// order, each followed by its text end, and returns the end of what it put.
// It may write past that end, but not beyond where a block of full texts
// would end, plus text_end_width: wide copies, where a platform has them, live there.
char *put_record_texts(char *out, const QuestionRecord *record);

int list_question_file(const char *path);
void print_question_record(const QuestionRecord *record);

// Standard output, buffered here so that a record costs a few copies, not a
// formatted write per line. block_room is the longest block of one record
// (its labels, 19 digits for any positive 64-bit number, the texts and line
// feeds), with room for the fixed-width copy of its last text end.
const size_t block_room = 6 + 19 + 1 + question_size + 2 + answer_count * (5 + answer_size + 1) + 1 +
			  text_end_width;
// output_space gives room for length bytes at the end of what is held, and
// output_used keeps what was put there, up to end. Both are in line, as every
// record takes them.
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
// Supplied by the platform: whether a write to standard output that failed
// with error (errno) failed because its reader went away, as when a pipe's
// reader ends early; the run then ends quietly.
int output_reader_gone(int error);

#endif

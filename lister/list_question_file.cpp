// SPDX-License-Identifier: ISC
// Reads one question file and hands each record before the end record on.

#include <string.h>

#include "pavend.h"

// Whole records, so that only the last fill of a file can leave a piece over.
static char read_buffer[PAVEND_READ_RECORDS * record_size];

// A record that the file holds only in part, padded with NULs: each text ends
// where the file does, or sooner, and an answer it lacks is empty.
static char cut_record[record_size];

// Lists the records of a fill, held bytes, whole ones first; a record that
// the file cuts short is listed if it holds its whole question text. Returns
// 0 at the end record.
static int take_records(size_t held)
{
	size_t whole = held / record_size;
	size_t left = held % record_size;

	if (print_question_records(read_buffer, whole) < whole)
		return 0;
	if (left < question_size)
		return 1;	// nothing, or the file ends inside a question text
	memset(cut_record, 0, sizeof cut_record);
	memcpy(cut_record, read_buffer + whole * record_size, left);
	return print_question_records(cut_record, 1);
}

int list_question_file(const char *path)
{
	FILE *file = open_question_file(path);
	int error = 0;
	size_t held;

	if (file == NULL)
		return -1;
	// A file shorter than its header area just reads nothing after this.
	fseek(file, header_size, SEEK_SET);
	do {
		held = read_question_file(file, read_buffer, sizeof read_buffer, &error);
		if (!take_records(held)) {
			// The end record: nothing after it is read, and a read that
			// failed beyond it, reading ahead, cut nothing short.
			held = 0;
			error = 0;
		}
	} while (held == sizeof read_buffer && error == 0);
	// -1: the platform tells this failure itself, in words of its own.
	if (error > 0)
		report_error(error_name(path), error);
	fclose(file);
	return 0;
}

// SPDX-License-Identifier: ISC
// Reads one question file and hands each record before the end record on.

#include <string.h>

#include "pavend.h"

// Each fill reads fill_size bytes, from the file's start, header and all, so
// that every read begins at a multiple of fill_size in the file: reads that
// begin elsewhere cost Linux several times the kernel time when the file is
// not in the page cache yet (0.6 s against 0.15 s over 1 GiB). The piece of a
// record a fill leaves over goes to the buffer's front, before the next.
enum { fill_size = PAVEND_READ_RECORDS * record_size };
static char read_buffer[record_size + fill_size];
static_assert(fill_size >= 2 * record_size, "a piece moved to the front never overlaps itself");

// A record that the file holds only in part, padded with NULs: each text ends
// where the file does, or sooner, and an answer it lacks is empty.
static char cut_record[record_size];

// Lists the whole records of the held bytes at records. Returns 0 at the
// end record, else what is left of a record after them (less than a record).
static size_t take_whole_records(const char *records, size_t held, int *ended)
{
	size_t whole = held / record_size;

	*ended = print_question_records(records, whole) < whole;
	return held % record_size;
}

// The file ends after left bytes of a record at piece: it is listed if it
// holds its whole question text. Returns 1 if it is the end record.
static int take_cut_record(const char *piece, size_t left)
{
	if (left < question_size)
		return 0;	// nothing, or the file ends inside a question text
	memset(cut_record, 0, sizeof cut_record);
	memcpy(cut_record, piece, left);
	return print_question_records(cut_record, 1) == 0;
}

int list_question_file(const char *path)
{
	FILE *file = open_question_file(path);
	int error = 0, ended;
	const char *records;
	size_t got, held, left;

	if (file == NULL)
		return -1;
	// The first fill begins with the header area, whatever it holds; a
	// file no longer than it gives no record.
	got = read_question_file(file, read_buffer, fill_size, &error);
	records = read_buffer + (got < header_size ? got : header_size);
	held = got - (size_t)(records - read_buffer);
	for (;;) {
		left = take_whole_records(records, held, &ended);
		if (ended) {
			// The end record: nothing after it is read, and a read that
			// failed beyond it, reading ahead, cut nothing short.
			error = 0;
			break;
		}
		if (got != fill_size || error != 0) {
			if (take_cut_record(records + held - left, left))
				error = 0;
			break;
		}
		// The piece lies at the fill's end, far past the bytes it goes to.
		memcpy(read_buffer, records + held - left, left);
		got = read_question_file(file, read_buffer + left, fill_size, &error);
		records = read_buffer;
		held = left + got;
	}
	// -1: the platform tells this failure itself, in words of its own.
	if (error > 0)
		report_error(error_name(path), error);
	fclose(file);
	return 0;
}

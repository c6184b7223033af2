// SPDX-License-Identifier: ISC
// Standard output and standard error: the only two streams the program writes.

#include <stdlib.h>
#include <string.h>

#include "pavend.h"

int exit_status;

char output_buffer[PAVEND_OUTPUT_BUFFER];
static_assert(sizeof output_buffer >= block_room, "a whole block must fit the output buffer");
size_t output_held;
static int output_failed;	// nothing more is tried after a failed write

static void write_failed(int error)
{
	output_failed = 1;
	// A reader that went away wants no more, and no complaint either.
	if (!output_reader_gone(error))
		report_error("standard output", error);
	exit(1);
}

void flush_output()
{
	if (output_failed)
		return;
	int error = write_listing(output_buffer, output_held);

	if (error != 0)
		write_failed(error);
	output_held = 0;
}

void write_output(const char *bytes, size_t length)
{
	memcpy(output_space(length), bytes, length);
	output_held += length;
}

void report_error(const char *name, int error)
{
	report_message(name, strerror(error));
}

// Writes text to standard error with each control byte shown as '?', as ls
// shows names, so that a name with a line feed in it stays on its line.
void write_error_text(const char *text)
{
	char chunk[64];
	size_t held = 0;

	for (;; text++) {
		unsigned char c = (unsigned char)*text;

		if (c == '\0' || held == sizeof chunk - 1) {
			chunk[held] = '\0';
			fputs(chunk, stderr);
			held = 0;
			if (c == '\0')
				return;
		}
		chunk[held++] = c < 0x20 || c == 0x7F ? '?' : (char)c;
	}
}

void report_message(const char *name, const char *message)
{
	// The listing written so far goes out first, so that on a terminal or in
	// a file of both streams the line stands where the fault was met.
	flush_output();
	fputs(PAVEND_PROGRAM_NAME ": ", stderr);
	write_error_text(name);
	fputs(": ", stderr);
	write_error_text(message);
	fputs("\n", stderr);
	exit_status = 1;
}

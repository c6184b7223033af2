// SPDX-License-Identifier: ISC
// Settles the drive and visits the question files in their fixed order.

#include <string.h>

#include "pavend.h"

char drive_letter = 'Q';
const char question_dir[] = "\\data2\\quest\\";
char file_name_template[] = "qd?.dat";
const char file_suffixes[] = "0123456789NOPQRSTUVWX";

static const char bad_drive_message[] = PAVEND_LINE_END "Bad Drive Letter" PAVEND_LINE_END;

// ASCII letters only, as the C locale classifies them, on every platform.
static int is_drive_letter(unsigned char c)
{
	return (unsigned char)((c | 0x20) - 'a') < 26;
}

int main(int argc, char **argv)
{
	char path[128];
	size_t dir_length = sizeof question_dir - 1;
	size_t name_length = sizeof file_name_template - 1;
	size_t i;
	size_t files_listed = 0;

	// The output buffer holds whole blocks already; a second buffer in the C
	// library would only copy them again and split each write in two.
	setvbuf(stdout, NULL, _IONBF, 0);
	if (argc >= 2) {
		unsigned char c = (unsigned char)argv[1][0];

		if (!is_drive_letter(c)) {
			write_output(bad_drive_message, sizeof bad_drive_message - 1);
			flush_output();
			report_bad_drive(argv[1]);
			return -1;
		}
		drive_letter = (char)c;
	}

	for (i = 0; i < question_file_count; i++) {
		file_name_template[2] = file_suffixes[i];
		// The same bytes as "%c:%s%s", without a formatter in the DOS build.
		path[0] = drive_letter;
		path[1] = ':';
		memcpy(path + 2, question_dir, dir_length);
		memcpy(path + 2 + dir_length, file_name_template, name_length + 1);
		if (list_question_file(path) == 0)
			files_listed++;
	}
	flush_output();
	// A file that was found but failed has had its own line already.
	if (files_listed == 0 && exit_status == 0)
		report_no_question_files(argc >= 2 ? argv[1] : NULL);
	return exit_status;
}

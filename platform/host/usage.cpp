// SPDX-License-Identifier: ISC
// After "Bad Drive Letter", one line on standard error on how to call the
// program. Users reach for --help, or give the folder itself as the
// argument; neither works here, so the line says what does.

#include <stdio.h>
#include <string.h>

#include "host_drive.h"
#include "pavend.h"
#include "usage.h"

// -h, --help, -?, and Windows' /? as people type them out of habit.
static int asks_for_help(const char *argument)
{
	const char *rest = argument + strspn(argument, "-");

	if (rest == argument || rest - argument > 2)
		return strcmp(argument, "/?") == 0;
	return strcmp(rest, "h") == 0 || strcmp(rest, "help") == 0 || strcmp(rest, "?") == 0;
}

int looks_like_path(const char *argument)
{
	return argument[0] == '/' || argument[0] == '.' || argument[0] == '~' ||
	       strchr(argument, '/') != NULL;
}

// The argument as the shell takes it back: bare when it holds nothing the
// shell would read otherwise, else in single quotes.
void put_shell_word(const char *word)
{
	static const char plain[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+,:@%~";

	if (word[strspn(word, plain)] == '\0') {
		fputs(word, stderr);
		return;
	}
	fputc('\'', stderr);
	for (; *word != '\0'; word++) {
		unsigned char c = (unsigned char)*word;

		if (c == '\'')
			fputs("'\\''", stderr);
		else
			fputc(c < 0x20 || c == 0x7F ? '?' : c, stderr);
	}
	fputc('\'', stderr);
}

void report_bad_drive(const char *argument)
{
	const char *variable = drive_variable(drive_letter);

	fputs("usage: " PAVEND_PROGRAM_NAME " [drive]: ", stderr);
	if (asks_for_help(argument)) {
		fprintf(stderr, PAVEND_PROGRAM_NAME " has no options; drive is a letter, and $%s names"
			" the folder of drive %c; see man " PAVEND_PROGRAM_NAME "\n", variable, drive_letter);
	} else if (looks_like_path(argument)) {
		fprintf(stderr, "drive is a letter, not a path; for that folder run %s=", variable);
		put_shell_word(argument);
		fputs(" " PAVEND_PROGRAM_NAME "\n", stderr);
	} else {
		fprintf(stderr, "drive is a letter (%c when none), and $%s names its folder;"
			" see man " PAVEND_PROGRAM_NAME "\n", drive_letter, variable);
	}
}

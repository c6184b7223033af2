// SPDX-License-Identifier: ISC
// After "Bad Drive Letter", one line on standard error on how to call the
// program. Users reach for /? or --help, or give a folder as the argument;
// neither works here, so the line says what does.

#include <stdio.h>
#include <string.h>

#include "pavend.h"

// /?, -h, --help and the like, as people type them out of habit.
static int asks_for_help(const char *argument)
{
	const char *rest = argument + strspn(argument, "-/");

	if (rest == argument || rest - argument > 2)
		return 0;
	return strcmp(rest, "?") == 0 || _stricmp(rest, "h") == 0 || _stricmp(rest, "help") == 0;
}

static int looks_like_path(const char *argument)
{
	return argument[0] == '.' || argument[0] == '~' || strpbrk(argument, "/\\") != NULL;
}

void report_bad_drive(const char *argument)
{
	fputs("usage: " PAVEND_PROGRAM_NAME " [drive]: ", stderr);
	if (asks_for_help(argument))
		fputs(PAVEND_PROGRAM_NAME " has no options; drive is a letter: " PAVEND_PROGRAM_NAME
		      " d lists drive D: (see README.txt)\n", stderr);
	else if (looks_like_path(argument))
		fputs("drive is a letter, not a folder; give the folder one with subst q: C:\\path\\to\\folder,"
		      " then run " PAVEND_PROGRAM_NAME " q\n", stderr);
	else
		fputs("drive is a letter (Q when none): " PAVEND_PROGRAM_NAME " d lists drive D:"
		      " (see README.txt)\n", stderr);
}

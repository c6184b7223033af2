// SPDX-License-Identifier: ISC
// Windows: a path names its file in full. A run that found nothing says which
// folder it searched on which drive, since an empty listing alone does not
// tell a drive that is not there, or a collection elsewhere on it, from an
// empty collection. The status stays 0: nothing failed.

#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "pavend.h"

const char *error_name(const char *path)
{
	return path;
}

void report_no_question_files()
{
	char drive = (char)(drive_letter & ~0x20);	// a letter: upper case, as Windows shows it
	char folder[sizeof "Q:" + 16];
	size_t length = strlen(question_dir) - 1;	// without the last backslash
	DWORD attributes;

	if (length + 3 > sizeof folder)
		return;
	folder[0] = drive;
	folder[1] = ':';
	memcpy(folder + 2, question_dir, length);
	folder[2 + length] = '\0';
	attributes = GetFileAttributesA(folder);
	if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
		fprintf(stderr, PAVEND_PROGRAM_NAME ": no question files in %s on drive %c:\n", folder + 2,
			drive);
	else
		fprintf(stderr, PAVEND_PROGRAM_NAME ": no folder %s on drive %c:\n", folder + 2, drive);
}

// SPDX-License-Identifier: ISC
// Windows: a path names its file in full. A run that found nothing says which
// folder it searched on which drive, since an empty listing alone does not
// tell a drive that is not there, or a collection elsewhere on it, from an
// empty collection. The status stays 0: nothing failed. A folder given as
// the argument names only its first letter's drive, which the line then
// says, with the steps that give the folder a drive of its own.

#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "pavend.h"

const char *error_name(const char *path)
{
	return path;
}

// A path (it begins with a letter here) or a folder that is there.
static int looks_like_folder(const char *argument)
{
	DWORD attributes = GetFileAttributesA(argument);

	return strpbrk(argument, "/\\") != NULL ||
	       (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
}

// The argument as cmd takes it back after cd /d: backslashes for slashes, in
// double quotes when it holds more than letters, digits and path signs; a
// control byte shows as '?', so that the line stays one.
static void put_folder_word(const char *word)
{
	static const char plain[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789\\/._-:";
	int quoted = word[strspn(word, plain)] != '\0';

	if (quoted)
		fputc('"', stderr);
	for (; *word != '\0'; word++) {
		unsigned char c = (unsigned char)*word;

		fputc(c == '/' ? '\\' : c < 0x20 || c == 0x7F ? '?' : c, stderr);
	}
	if (quoted)
		fputc('"', stderr);
}

// After the line, when the argument is more than a letter and its colon.
static void put_argument_hint(const char *argument, char drive)
{
	if (argument == NULL || argument[1] == '\0' || (argument[1] == ':' && argument[2] == '\0'))
		return;
	if (!looks_like_folder(argument)) {
		fprintf(stderr, "; the argument names only drive %c:, by its first letter", drive);
		return;
	}
	fprintf(stderr, "; the argument names only drive %c:; for that folder run cd /d ", drive);
	put_folder_word(argument);
	fputs(", then subst q: . and " PAVEND_PROGRAM_NAME " q", stderr);
}

void report_no_question_files(const char *argument)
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
		fprintf(stderr, PAVEND_PROGRAM_NAME ": no question files in %s on drive %c:", folder + 2,
			drive);
	else
		fprintf(stderr, PAVEND_PROGRAM_NAME ": no folder %s on drive %c:", folder + 2, drive);
	put_argument_hint(argument, drive);
	fputs("\n", stderr);
}

// SPDX-License-Identifier: ISC
// The question files' names, and the line for a drive that holds none of
// them, which says how far down the question folder it reached.

#include <string.h>

#include "drive.h"
#include "drive_spelling.h"
#include "drive_text.h"

static const char suffixes[] = "0123456789NOPQRSTUVWX";

int is_question_file_name(const char *name, size_t length)
{
	unsigned char suffix = length == 7 ? (unsigned char)name[2] : 0;

	if (length != 7 || !same_ignoring_case(name, "qd", 2) || !same_ignoring_case(name + 3, ".dat", 4))
		return 0;
	if (suffix >= 'a' && suffix <= 'z')
		suffix = (unsigned char)(suffix - ('a' - 'A'));
	return suffix != 0 && memchr(suffixes, suffix, sizeof suffixes - 1) != NULL;
}

// The rest of a DOS path with '/' for '\', without the trailing one.
static void put_rest(DriveLine *line, const char *rest)
{
	size_t length = strlen(rest);

	while (length > 0 && rest[length - 1] == '\\')
		length--;
	for (size_t i = 0; i < length; i++)
		line_bytes(line, rest[i] == '\\' ? "/" : rest + i, 1);
}

int drive_nothing_found(Drive *drive, const char *dos_dir, char *text, size_t size)
{
	static char reached[4096];
	const char *missing;
	DriveLine line;
	int result = drive_reach(drive, dos_dir, reached, sizeof reached, &missing);

	text[0] = '\0';
	if (result == drive_failed)
		return 0;
	line_start(&line);
	if (missing != NULL) {
		line_text(&line, "no folder ");
		put_rest(&line, missing);
		line_text(&line, " in ");
	} else {
		line_text(&line, "no question files in ");
	}
	line_text(&line, drive->shown);
	if (reached[0] != '\0') {
		line_text(&line, "/");
		line_text(&line, reached);
	}
	// One level too high, as a zip of the disc's folder is: say where.
	if (missing != NULL && reached[0] == '\0' &&
	    drive_find_below(drive, dos_dir, reached, sizeof reached) == drive_found) {
		line_text(&line, ", but ");
		line_text(&line, drive->shown);
		line_text(&line, "/");
		line_text(&line, reached);
		line_text(&line, " holds one");
	}
	if (line.length >= size)
		line.length = size - 1;
	memcpy(text, line.text, line.length);
	text[line.length] = '\0';
	return 1;
}

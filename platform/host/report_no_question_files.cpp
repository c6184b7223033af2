// SPDX-License-Identifier: ISC
// When a run on a POSIX host found no question file at all, says where it
// looked and where the drive's folder came from. Drives here are folders
// named in the environment, so a misspelt variable or a folder one level off
// is the likely cause, and an empty listing alone would not tell it from an
// empty collection. A missing folder leaves the status 0, as an empty drive
// does; a folder that is there but cannot be read, or a variable that names
// a folder inside the collection, is a fault: status 1. A folder given as the
// argument names only its first letter's drive, which the line then says.

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "drive.h"
#include "drive_spelling.h"
#include "folder_drive.h"
#include "host_drive.h"
#include "image_drive.h"
#include "pavend.h"
#include "usage.h"

static char folder[PATH_MAX];
static const char *drive_argument;	// as given; NULL when there was none

static const char *shown(const char *name)
{
	return name[0] != '\0' ? name : "/";
}

// 0 when the folder opens, else its errno.
static int folder_error(const char *name)
{
	DIR *dir = opendir(shown(name));

	if (dir == NULL)
		return errno;
	closedir(dir);
	return 0;
}

// Whether the last name of path is one of the folders of question_dir.
static int names_collection_folder(const char *path)
{
	const char *base = strrchr(path, '/');
	const char *part;

	base = base != NULL ? base + 1 : path;
	for (part = question_dir; *part != '\0';) {
		size_t length = strcspn(part, "\\");

		if (length != 0 && strlen(base) == length && same_ignoring_case(base, part, length))
			return 1;
		part += length;
		if (*part == '\\')
			part++;
	}
	return 0;
}

// After the line, when the argument is more than a letter and its colon:
// that it named only the drive, and for what reads as a folder or a file,
// the command that lists it.
static void put_argument_hint()
{
	const char *argument = drive_argument;
	char letter = (char)(drive_letter & ~0x20);
	struct stat st;

	if (argument == NULL || argument[1] == '\0' || (argument[1] == ':' && argument[2] == '\0'))
		return;
	if (!looks_like_path(argument) && stat(argument, &st) != 0) {
		fprintf(stderr, "; the argument names only drive %c:, by its first letter", letter);
		return;
	}
	fprintf(stderr, "; the argument names only drive %c:; for that folder run %s=", letter,
		drive_variable(letter));
	put_shell_word(argument);
	fprintf(stderr, " " PAVEND_PROGRAM_NAME " %c", drive_letter | 0x20);
}

// A line about the drive's folder: status 1 when fault is set.
__attribute__((format(printf, 2, 3))) static void say(int fault, const char *format, ...)
{
	static char line[2 * PATH_MAX + 256];
	va_list arguments;

	flush_output();
	va_start(arguments, format);
	vsnprintf(line, sizeof line, format, arguments);
	va_end(arguments);
	fputs(PAVEND_PROGRAM_NAME ": ", stderr);
	write_error_text(line);
	fprintf(stderr, " (%s)", drive_origin(host_drive(drive_letter)));
	put_argument_hint();
	fputs("\n", stderr);
	if (fault)
		exit_status = 1;
}

void report_no_question_files(const char *argument)
{
	const HostDrive *drive = host_drive(drive_letter);
	static char reached[PATH_MAX], line[2 * PATH_MAX + 64];
	const char *missing, *last;
	Drive *walked;
	int error;

	drive_argument = argument;
	if (drive->kind == drive_unusable)
		return;
	if (drive->kind == drive_image) {
		if (image_nothing_found(drive->top, question_dir, line, sizeof line))
			say(0, "%s", line);
		return;
	}
	if (drive->value != NULL) {
		memcpy(folder, drive->top, drive->top_length + 1);
		folder[drive->top_length] = '\0';
	} else if (getcwd(folder, sizeof folder) == NULL) {
		strcpy(folder, ".");
	} else if (strcmp(folder, "/") == 0) {
		folder[0] = '\0';
	}
	error = drive->top_error != 0 ? drive->top_error : folder_error(folder);
	if (error != 0) {
		say(error != ENOENT && error != ENOTDIR, "%s: %s", shown(folder), strerror(error));
		return;
	}
	walked = folder_drive(folder, strlen(folder));
	if (walked == NULL || drive_reach(walked, question_dir, reached, sizeof reached, &missing) == drive_failed)
		return;
	// The folder reached last may be there but closed to this user.
	last = folder_path(walked);
	if (last != NULL && (error = folder_error(last[0] != '\0' ? last : "/")) != 0) {
		say(1, "%s: %s", shown(last), strerror(error));
		return;
	}
	walked->shown = shown(folder);
	if (!drive_nothing_found(walked, question_dir, line, sizeof line))
		return;
	if (drive->value != NULL && missing == question_dir + 1 && names_collection_folder(folder)) {
		say(1, "%s: $%s must name the folder that holds DATA2", line, drive->variable);
		return;
	}
	say(0, "%s", line);
}

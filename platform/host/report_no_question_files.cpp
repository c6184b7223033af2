// SPDX-License-Identifier: ISC
// When a run on a POSIX host found no question file at all, says where it
// looked and where the drive's folder came from. Drives here are folders
// named in the environment, so a misspelt variable or a folder one level off
// is the likely cause, and an empty listing alone would not tell it from an
// empty collection. A missing folder leaves the status 0, as an empty drive
// does; a folder that is there but cannot be read, or a variable that names
// a folder inside the collection, is a fault: status 1.

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ascii_case.h"
#include "dos_path.h"
#include "drive.h"
#include "pavend.h"

static char folder[PATH_MAX];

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
	fprintf(stderr, " (%s)\n", drive_origin(host_drive(drive_letter)));
	if (fault)
		exit_status = 1;
}

void report_no_question_files()
{
	const HostDrive *drive = host_drive(drive_letter);
	size_t end;
	const char *missing;
	char rest[64];
	size_t i;
	int error;

	if (drive->kind == drive_unusable)
		return;
	if (drive->kind == drive_image) {
		// Read without error: it holds no collection.
		say(0, "no question files in %s", drive->top);
		return;
	}
	if (drive->value != NULL) {
		memcpy(folder, drive->top, drive->top_length + 1);
		end = drive->top_length;
		folder[end] = '\0';
	} else {
		if (getcwd(folder, sizeof folder) == NULL)
			strcpy(folder, ".");
		else if (strcmp(folder, "/") == 0)
			folder[0] = '\0';
		end = strlen(folder);
	}
	error = drive->top_error != 0 ? drive->top_error : folder_error(folder);
	if (error != 0) {
		say(error != ENOENT && error != ENOTDIR, "%s: %s", shown(folder), strerror(error));
		return;
	}
	missing = resolve_dos_path(folder, sizeof folder, &end, question_dir);
	// The folder reached last may be there but closed to this user.
	if ((error = folder_error(folder)) != 0) {
		say(1, "%s: %s", shown(folder), strerror(error));
		return;
	}
	if (missing == NULL) {
		say(0, "no question files in %s", folder);
		return;
	}
	for (i = 0; missing[i] != '\0' && i < sizeof rest - 1; i++)
		rest[i] = missing[i] == '\\' ? '/' : missing[i];
	while (i > 0 && rest[i - 1] == '/')
		i--;
	rest[i] = '\0';
	if (drive->value != NULL && missing == question_dir + 1 && names_collection_folder(folder)) {
		say(1, "no folder %s in %s: $%s must name the folder that holds DATA2", rest,
		    shown(folder), drive->variable);
		return;
	}
	say(0, "no folder %s in %s", rest, shown(folder));
}

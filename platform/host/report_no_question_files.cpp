// SPDX-License-Identifier: ISC
// When a run on a POSIX host found no question file at all, says where it
// looked and where the drive's folder came from. Drives here are folders
// named in the environment, so a misspelt variable or a folder one level off
// is the likely cause, and an empty listing alone would not tell it from an
// empty collection. The status stays 0: nothing failed.

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "drive.h"
#include "folder_names.h"
#include "pavend.h"

static char folder[PATH_MAX];

static const char *shown(const char *name)
{
	return name[0] != '\0' ? name : "/";
}

// Appends "/name" to folder in the spelling that it holds there, chosen as
// open_question_file chooses: the exact spelling, else the variant that sorts
// first by bytes. Returns 0, folder unchanged, when it holds no such name.
static int add_name(const char *name, size_t length)
{
	size_t end = strlen(folder);
	struct stat st;
	const char *spelling;

	if (end + length + 2 > sizeof folder)
		return 0;
	folder[end] = '/';
	memcpy(folder + end + 1, name, length);
	folder[end + 1 + length] = '\0';
	if (lstat(folder, &st) == 0)
		return 1;
	folder[end] = '\0';
	spelling = spelling_in_folder(shown(folder), name, length);
	if (spelling == NULL)
		return 0;
	folder[end] = '/';
	memcpy(folder + end + 1, spelling, length + 1);
	return 1;
}

static int is_open_folder(const char *name)
{
	DIR *dir = opendir(shown(name));

	if (dir == NULL)
		return 0;
	closedir(dir);
	return 1;
}

void report_no_question_files()
{
	const char *variable = drive_variable(drive_letter);
	char origin[80];
	char rest[64];
	const char *value;
	const char *part;
	size_t length;
	size_t i;
	struct stat st;

	value = getenv(variable);
	if (value != NULL && value[0] != '\0') {
		snprintf(origin, sizeof origin, "drive %c: is $%s", drive_letter, variable);
		length = strlen(value);
		while (length > 0 && value[length - 1] == '/')
			length--;
		if (length >= sizeof folder)
			return;
		memcpy(folder, value, length);
		folder[length] = '\0';
	} else {
		snprintf(origin, sizeof origin, "drive %c: is the current folder, as $%s is %s",
			 drive_letter, variable, value == NULL ? "unset" : "empty");
		if (getcwd(folder, sizeof folder) == NULL)
			strcpy(folder, ".");
		else if (strcmp(folder, "/") == 0)
			folder[0] = '\0';
	}

	// A file as the drive is a disc image or an archive, read without error.
	if (stat(folder, &st) == 0 && S_ISREG(st.st_mode)) {
		fprintf(stderr, PAVEND_PROGRAM_NAME ": no question files in %s (%s)\n", folder, origin);
		return;
	}
	if (!is_open_folder(folder)) {
		fprintf(stderr, PAVEND_PROGRAM_NAME ": %s: %s (%s)\n", shown(folder), strerror(errno),
			origin);
		return;
	}
	// Down the folders of question_dir ("\data2\quest\"), as far as they go.
	for (part = question_dir; *part != '\0';) {
		length = strcspn(part, "\\");
		if (length != 0) {
			if (!add_name(part, length)) {
				for (i = 0; part[i] != '\0' && i < sizeof rest - 1; i++)
					rest[i] = part[i] == '\\' ? '/' : part[i];
				while (i > 0 && rest[i - 1] == '/')
					i--;
				rest[i] = '\0';
				fprintf(stderr, PAVEND_PROGRAM_NAME ": no folder %s in %s (%s)\n", rest,
					shown(folder), origin);
				return;
			}
			if (!is_open_folder(folder)) {
				fprintf(stderr, PAVEND_PROGRAM_NAME ": %s: %s (%s)\n", folder,
					strerror(errno), origin);
				return;
			}
		}
		part += length;
		if (*part == '\\')
			part++;
	}
	fprintf(stderr, PAVEND_PROGRAM_NAME ": no question files in %s (%s)\n", folder, origin);
}

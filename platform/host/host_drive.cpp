// SPDX-License-Identifier: ISC
// Drive letters on a POSIX host name their folder, or their disc image or
// archive, in the environment. The variable is read and its file looked at
// once per run, and what cannot be a drive is said once.

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "drive.h"
#include "host_drive.h"
#include "pavend.h"

static HostDrive drive;
static int drive_settled;

// What drive.top names, once its stat is known.
static int kind_of_top(const struct stat *st)
{
	const char *base = strrchr(drive.top, '/');
	char message[160];

	base = base != NULL ? base + 1 : drive.top;
	if (S_ISDIR(st->st_mode))
		return drive_folder;
	if (S_ISREG(st->st_mode)) {
		// A question file as the drive is the likeliest slip of all: it
		// is no archive, and the variable wants the folder above DATA2.
		if (!is_question_file_name(base, strlen(base)))
			return drive_image;
		snprintf(message, sizeof message, "a question file, not a drive: $%s must name the "
			 "folder or disc image that holds DATA2", drive.variable);
		report_message(drive.top, message);
		return drive_unusable;
	}
	snprintf(message, sizeof message, "neither a folder nor a disc image (%s)", drive_origin(&drive));
	report_message(drive.top, message);
	return drive_unusable;
}

static void settle(const char *variable)
{
	const char *value;
	size_t length;
	struct stat st;

	memset(&drive, 0, sizeof drive);
	strcpy(drive.variable, variable);
	drive.letter = variable[strlen(variable) - 1];
	value = getenv(drive.variable);
	drive.unset = value == NULL;
	drive.value = value != NULL && value[0] != '\0' ? value : NULL;
	if (drive.value == NULL) {
		strcpy(drive.top, ".");
		drive.top_length = 1;
		drive.kind = drive_folder;
		return;
	}
	length = strlen(drive.value);
	while (length > 1 && drive.value[length - 1] == '/')
		length--;
	if (length >= sizeof drive.top) {
		char message[96];

		snprintf(message, sizeof message, "too long for a path (%zu bytes, at most %zu)",
			 strlen(drive.value), sizeof drive.top - 1);
		report_message(drive.variable, message);
		drive.kind = drive_unusable;
		return;
	}
	memcpy(drive.top, drive.value, length);
	drive.top[length] = '\0';
	drive.top_length = length;
	if (stat(drive.top, &st) != 0) {
		// Not there, or not to be reached: the line at the end says which.
		drive.top_error = errno;
		drive.kind = drive_folder;
	} else {
		drive.kind = kind_of_top(&st);
	}
	// The root folder then takes its names after an empty prefix.
	if (length == 1 && drive.top[0] == '/')
		drive.top_length = 0;
}

const char *drive_variable(char letter)
{
	static char variable[] = "PAVEND_DRIVE_?";

	variable[sizeof variable - 2] = (char)(letter >= 'a' && letter <= 'z' ? letter - ('a' - 'A') : letter);
	return variable;
}

const HostDrive *host_drive(char letter)
{
	const char *variable = drive_variable(letter);

	if (!drive_settled || strcmp(variable, drive.variable) != 0) {
		settle(variable);
		drive_settled = 1;
	}
	return &drive;
}

const char *drive_origin(const HostDrive *d)
{
	static char origin[80];

	if (d->value != NULL)
		snprintf(origin, sizeof origin, "drive %c: is $%s", d->letter, d->variable);
	else
		snprintf(origin, sizeof origin, "drive %c: is the current folder, as $%s is %s",
			 d->letter, d->variable, d->unset ? "unset" : "empty");
	return origin;
}

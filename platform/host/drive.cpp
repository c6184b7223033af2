// SPDX-License-Identifier: ISC
// Drive letters on a POSIX host name their folder, or their disc image or
// archive, in the environment.

#include <stdlib.h>
#include <sys/stat.h>

#include "drive.h"

const char *drive_variable(char letter)
{
	static char variable[] = "PAVEND_DRIVE_?";

	variable[sizeof variable - 2] = (char)(letter >= 'a' && letter <= 'z' ? letter - ('a' - 'A') : letter);
	return variable;
}

const char *drive_setting(char letter)
{
	const char *value = getenv(drive_variable(letter));

	return value != NULL && value[0] != '\0' ? value : NULL;
}

const char *drive_image(char letter)
{
	const char *value = drive_setting(letter);
	struct stat st;

	return value != NULL && stat(value, &st) == 0 && S_ISREG(st.st_mode) ? value : NULL;
}

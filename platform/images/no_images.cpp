// SPDX-License-Identifier: ISC
// A build without libarchive reads folders only: a drive that names a file
// gets one line, once a run.

#include "image_drive.h"
#include "image_module.h"
#include "pavend.h"

FILE *open_image_question_file(const char *image, const char *)
{
	static int told;

	if (!told)
		report_message(printable_name(image),
			       "this build reads no disc images or archives (built without libarchive)");
	told = 1;
	exit_status = 1;
	return NULL;
}

int read_image_question_file(FILE *, char *, size_t, int *, size_t *)
{
	return 0;
}

int image_nothing_found(const char *, const char *, char *, size_t)
{
	return 0;
}

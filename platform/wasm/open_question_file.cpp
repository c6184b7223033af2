// SPDX-License-Identifier: ISC
// The host resolves the drive and the case of names, and answers ENOENT for
// a name that is missing or is a folder: those are passed over in silence.

#include <errno.h>

#include "pavend.h"

FILE *open_question_file(const char *path)
{
	FILE *file = fopen(path, "rb");

	if (file == NULL && errno != ENOENT)
		report_error(path, errno);
	return file;
}

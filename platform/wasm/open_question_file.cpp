// SPDX-License-Identifier: ISC
// A locating run finds each file on the page's drive (locate.cpp) and lists
// nothing; a listing run opens the paths that the host's table holds, each
// as main formed it, and ENOENT for any other is passed over in silence.

#include <errno.h>

#include "locate.h"
#include "pavend.h"

FILE *open_question_file(const char *path)
{
	FILE *file;

	if (locating) {
		locate_question_file(path);
		return NULL;
	}
	file = fopen(path, "rb");
	if (file == NULL && errno != ENOENT)
		report_error(path, errno);
	return file;
}

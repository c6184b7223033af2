// SPDX-License-Identifier: ISC
// DOS and OS/2: a path names its file in full, and a drive that holds no
// question file is an empty collection, not a mistake.

#include "pavend.h"

const char *error_name(const char *path)
{
	return path;
}

void report_no_question_files(const char *)
{
}

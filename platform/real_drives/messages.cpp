// SPDX-License-Identifier: ISC
// DOS and OS/2: a path names its file in full, a drive that holds no question
// file is an empty collection, not a mistake, and "Bad Drive Letter" says
// all there is to say.

#include "pavend.h"

const char *error_name(const char *path)
{
	return path;
}

void report_no_question_files()
{
}

void report_bad_drive(const char *)
{
}

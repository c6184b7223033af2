// SPDX-License-Identifier: ISC
// The host file behind the question file that open_question_file resolved
// last, for the error lines that name it.

#ifndef HOST_PATH_H
#define HOST_PATH_H

#include <limits.h>

extern char resolved[PATH_MAX];

#endif

// SPDX-License-Identifier: ISC
// DOS resolves drive letters and the case of names itself.

#include <errno.h>

#include "dos_call.h"
#include "pavend.h"

FILE *open_question_file(const char *path)
{
	FILE *file = fopen(path, "rb");
	dos_word attributes;

	// A missing file or folder is passed over, and so is a folder in the
	// file's place, which DOS refuses to open as "access denied"; a file
	// that is there but does not open is a failure.
	if (file == NULL && errno != ENOENT && !dos_get_attributes(path, &attributes) &&
	    !(attributes & 0x18))
		report_error(path, errno);
	return file;
}

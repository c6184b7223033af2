// SPDX-License-Identifier: ISC
// Windows resolves drive letters and case itself: the path goes to fopen as it is.

#include <errno.h>
#include <sys/stat.h>
#include <windows.h>

#include "pavend.h"

FILE *open_question_file(const char *path)
{
	FILE *file = fopen(path, "rb");
	struct stat st;

	if (file == NULL) {
		// fopen fails on a folder too (EACCES), which is passed over like
		// a missing file; a file that is there but does not open, say one
		// that another program holds, is a failure.
		int error = errno;
		DWORD attributes = GetFileAttributesA(path);

		if (error != ENOENT && attributes != INVALID_FILE_ATTRIBUTES &&
		    !(attributes & FILE_ATTRIBUTE_DIRECTORY))
			report_error(path, error);
		return NULL;
	}
	if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
		fclose(file);
		return NULL;
	}
	return file;
}

// Windows resolves drive letters and case itself: the path goes to fopen as it is.

#include <sys/stat.h>

#include "pavend.h"

FILE *open_question_file(const char *path)
{
	FILE *file = fopen(path, "rb");
	struct stat st;

	if (file != NULL && (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode))) {
		fclose(file);
		return NULL;
	}
	return file;
}

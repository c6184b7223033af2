// DOS resolves drive letters and the case of names itself.

#include "pavend.h"

FILE *open_question_file(const char *path)
{
	return fopen(path, "rb");
}

// SPDX-License-Identifier: ISC
// The one walk down a DOS path on a POSIX host: opening a question file and
// the line that says where nothing was found both take it.

#include <string.h>

#include "dos_path.h"
#include "folder_names.h"

const char *resolve_dos_path(char *path, size_t size, size_t *end, const char *dos_path)
{
	const char *part = dos_path;

	while (*part != '\0') {
		size_t length = strcspn(part, "\\");

		if (length != 0 && !append_name(path, size, end, part, length))
			return part;
		part += length;
		if (*part == '\\')
			part++;
	}
	return NULL;
}

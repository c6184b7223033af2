// SPDX-License-Identifier: ISC
// The names of paths inside an archive that libarchive reads.

#include <string.h>

#include "drive_spelling.h"
#include "image_names.h"

int names_alike(Name a, Name b)
{
	return a.length == b.length && same_ignoring_case(a.bytes, b.bytes, a.length);
}

int names_same(Name a, Name b)
{
	return a.length == b.length && memcmp(a.bytes, b.bytes, a.length) == 0;
}

size_t split_entry_path(const char *path, Name *names, size_t room)
{
	size_t count = 0;

	while (*path != '\0') {
		size_t length = strcspn(path, "/\\");
		Name name = {path, length};

		path += length;
		if (*path != '\0')
			path++;
		if (name.length == 0 || (name.length == 1 && name.bytes[0] == '.'))
			continue;
		if (count < room)
			names[count] = name;
		count++;
	}
	return count;
}

size_t split_wanted(const char *path, Name *names)
{
	size_t count = 0;

	while (*path != '\0') {
		size_t length = strcspn(path, "\\");

		if (length != 0) {
			if (count == deepest)
				return 0;
			names[count].bytes = path;
			names[count].length = length;
			count++;
		}
		path += length;
		if (*path == '\\')
			path++;
	}
	return count;
}

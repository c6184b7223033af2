// SPDX-License-Identifier: ISC
// The names of paths inside a disc image or an archive, and the rule that
// chooses between spellings, as for folders.

#include <string.h>

#include "ascii_case.h"
#include "image_names.h"

int names_alike(Name a, Name b)
{
	return a.length == b.length && same_ignoring_case(a.bytes, b.bytes, a.length);
}

int names_same(Name a, Name b)
{
	return a.length == b.length && memcmp(a.bytes, b.bytes, a.length) == 0;
}

int name_beats(Name name, Name other, Name wanted)
{
	if (names_same(other, wanted))
		return 0;
	return names_same(name, wanted) || memcmp(name.bytes, other.bytes, name.length) < 0;
}

size_t split_entry_path(const char *path, Name *names, size_t room, int iso)
{
	size_t count = 0;

	while (*path != '\0') {
		size_t length = strcspn(path, "/\\");
		Name name = {path, length};

		path += length;
		if (*path != '\0')
			path++;
		if (iso) {
			size_t digits = 0;

			while (digits < name.length && name.bytes[name.length - 1 - digits] >= '0' &&
			       name.bytes[name.length - 1 - digits] <= '9')
				digits++;
			if (digits != 0 && digits < name.length &&
			    name.bytes[name.length - 1 - digits] == ';')
				name.length -= digits + 1;
			if (name.length > 1 && name.bytes[name.length - 1] == '.')
				name.length--;
		}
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

// SPDX-License-Identifier: ISC
// Names in the paths of an archive that libarchive reads.

#ifndef PAVEND_IMAGE_NAMES_H
#define PAVEND_IMAGE_NAMES_H

#include <stddef.h>

// One name in a path.
struct Name {
	const char *bytes;
	size_t length;
};

const size_t deepest = 16;	// names in a path asked for

// The same bytes, or the same ignoring ASCII case (drive_spelling.h).
int names_same(Name a, Name b);
int names_alike(Name a, Name b);

// Splits an entry's path into names; '/' and '\' both separate, and "." is
// no name. Returns how many names it held, which may be more than room.
size_t split_entry_path(const char *path, Name *names, size_t room);

// The path asked for, after its drive: names separated by '\'; 0 when it
// holds more than deepest.
size_t split_wanted(const char *path, Name *names);

#endif

// SPDX-License-Identifier: ISC
// Names in the paths of a disc image or an archive.

#ifndef PAVEND_IMAGE_NAMES_H
#define PAVEND_IMAGE_NAMES_H

#include <stddef.h>

// One name in a path.
struct Name {
	const char *bytes;
	size_t length;
};

const size_t deepest = 16;	// names in a path asked for

// The same bytes, or the same ignoring ASCII case.
int names_same(Name a, Name b);
int names_alike(Name a, Name b);

// Whether name beats other, both wanted's spelling ignoring case: the exact
// spelling first, else the one that sorts first by bytes.
int name_beats(Name name, Name other, Name wanted);

// Splits an entry's path into names; '/' and '\' both separate, and "." is
// no name. ISO 9660 names lose their version (";1") and the '.' that a
// level 1 name without extension keeps. Returns how many names it held, which
// may be more than room.
size_t split_entry_path(const char *path, Name *names, size_t room, int iso);

// The path asked for, after its drive: names separated by '\'; 0 when it
// holds more than deepest.
size_t split_wanted(const char *path, Name *names);

#endif

// SPDX-License-Identifier: ISC
// Names in the paths of an archive that libarchive reads, and the names
// that its index keeps the paths of past its bound.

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

// A question file's place in the listing, from 0 ("qd0.dat") to 20
// ("qdX.dat"), in any case; -1 for another name.
const int question_files = 21;
int question_place(Name name);

// The names that links' targets hold (kept past the index's bound, as a
// link may lead through them) and the names that paths were passed over
// for, each spelt exactly. add_link_name returns -1 when there is no room,
// 0 for a link name known already, 1 for a new one, 2 for a new one that
// paths were passed over for; note_passed_over 0 when there is no room.
int add_link_name(Name name);
int is_link_name(Name name);
int note_passed_over(Name name);
void forget_names();

#endif

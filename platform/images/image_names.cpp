// SPDX-License-Identifier: ISC
// The names of paths inside an archive that libarchive reads, and the set
// of names that the index keeps ways through once past its bound.

#include <stdint.h>
#include <string.h>

#include "drive.h"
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

int question_place(Name name)
{
	static const char places[] = "0123456789NOPQRSTUVWX";
	char suffix;

	if (!is_question_file_name(name.bytes, name.length))
		return -1;
	suffix = name.bytes[2];
	if (suffix >= 'a' && suffix <= 'z')
		suffix = (char)(suffix - ('a' - 'A'));
	return (int)((const char *)memchr(places, suffix, sizeof places - 1) - places);
}

// The names known, by their hash: each in a pool of its own, which is never
// rebuilt, so that the set holds a name as long as the image is read.
struct Known {
	uint32_t at, length;
	unsigned char link;		// a link's target holds it
	unsigned char passed_over;	// a path was passed over for it
};
static const size_t most_names = 256 * 1024;
static Known known[most_names];
static size_t known_count;
static uint32_t known_slots[2 * most_names];	// known's place plus one, 0 where free
static char known_pool[4 << 20];
static size_t known_used;

static uint32_t *known_slot(Name name);

void forget_names()
{
	// Only the slots used, so that untouched pages stay untouched; the
	// last first, so that each is found where it was put.
	for (size_t i = known_count; i-- > 0;)
		*known_slot(Name{known_pool + known[i].at, known[i].length}) = 0;
	known_count = 0;
	known_used = 0;
}

static uint32_t *known_slot(Name name)
{
	const size_t size = sizeof known_slots / sizeof known_slots[0];
	uint32_t hash = 2166136261u;
	size_t at;

	for (size_t i = 0; i < name.length; i++)
		hash = (hash ^ (unsigned char)name.bytes[i]) * 16777619u;
	for (at = hash & (size - 1); known_slots[at] != 0; at = (at + 1) & (size - 1)) {
		const Known *other = &known[known_slots[at] - 1];

		if (other->length == name.length && memcmp(known_pool + other->at, name.bytes, name.length) == 0)
			break;
	}
	return &known_slots[at];
}

// The name's entry, made when it is not there; NULL when there is no room.
static Known *known_name(Name name)
{
	uint32_t *slot = known_slot(name);

	if (*slot != 0)
		return &known[*slot - 1];
	if (known_count == most_names || sizeof known_pool - known_used < name.length)
		return NULL;
	memcpy(known_pool + known_used, name.bytes, name.length);
	known[known_count] = Known{(uint32_t)known_used, (uint32_t)name.length, 0, 0};
	known_used += name.length;
	*slot = (uint32_t)++known_count;
	return &known[known_count - 1];
}

int add_link_name(Name name)
{
	Known *name_known = known_name(name);
	int was_link;

	if (name_known == NULL)
		return -1;
	was_link = name_known->link;
	name_known->link = 1;
	return was_link ? 0 : name_known->passed_over ? 2 : 1;
}

int is_link_name(Name name)
{
	uint32_t slot = *known_slot(name);

	return slot != 0 && known[slot - 1].link;
}

int note_passed_over(Name name)
{
	Known *name_known = known_name(name);

	if (name_known != NULL)
		name_known->passed_over = 1;
	return name_known != NULL;
}

// SPDX-License-Identifier: ISC
// Which entry of the image a DOS path names, as if the archive had been
// unpacked into a folder and the folder were read: each name asked for takes
// the exact spelling, else the matching spelling that sorts first by bytes;
// a symbolic link is followed within the archive, relative to its folder,
// for a few hops, and one that leaves the archive's top names nothing, never
// a host file.

#include <string.h>

#include "image_index.h"

const int most_hops = 8;	// symbolic links followed for one name

// The child of folder (a path of the index, "" for the top) that name names:
// the exact spelling, else the one that sorts first by bytes, or only the
// exact one. Puts its path in out; returns its length, 0 when there is none.
static size_t find_child(const char *folder, size_t folder_length, Name name, int exact, char *out,
			 size_t room)
{
	Name best = {NULL, 0};
	size_t i;

	for (i = 0; i < index_count(); i++) {
		const char *path = index_text(index_item(i)->path_at);
		size_t length = index_item(i)->path_length, start = 0;

		if (folder_length != 0) {
			if (length <= folder_length + 1 || path[folder_length] != '/' ||
			    memcmp(path, folder, folder_length) != 0)
				continue;
			start = folder_length + 1;
		}
		const char *slash = (const char *)memchr(path + start, '/', length - start);
		Name child = {path + start, slash != NULL ? (size_t)(slash - path - start) : length - start};

		if (exact ? !names_same(child, name) : !names_alike(child, name))
			continue;
		if (best.bytes == NULL || (!exact && name_beats(child, best, name)))
			best = child;
	}
	if (best.bytes == NULL || folder_length + 1 + best.length > room)
		return 0;
	memcpy(out, folder, folder_length);
	size_t length = folder_length;

	if (length != 0)
		out[length++] = '/';
	memcpy(out + length, best.bytes, best.length);
	return length + best.length;
}

// What is left to look up: names, the last first, each to be matched
// exactly (from a link's target) or by the DOS rule.
struct Step {
	Name name;
	int exact;
};

static long long resolve(const Name *wanted, size_t depth, FoundFile *found)
{
	static char folder[4096], child[4096];
	static char kept[most_hops * 4096];	// the targets of the links followed
	size_t kept_used = 0;
	size_t folder_length = 0;
	Step steps[deepest_entry + deepest];
	size_t left = 0, i;
	int hops = 0;

	for (i = depth; i-- > 0;)
		steps[left++] = Step{wanted[i], 0};
	while (left > 0) {
		Step step = steps[--left];
		Name name = step.name;

		if (name.length == 2 && name.bytes[0] == '.' && name.bytes[1] == '.' && step.exact) {
			// Up from a link's folder; above the top is outside the archive.
			const char *slash;

			if (folder_length == 0)
				return -1;
			slash = (const char *)memrchr(folder, '/', folder_length);
			folder_length = slash != NULL ? (size_t)(slash - folder) : 0;
			continue;
		}
		size_t length = find_child(folder, folder_length, name, step.exact, child, sizeof child);

		if (length == 0)
			return -1;
		const Indexed *item = index_path(child, length);

		if (item != NULL && item->kind == kind_link) {
			Name target[deepest_entry];
			const char *to = index_text(item->target_at);
			size_t count;

			// An absolute target would be a host path.
			if (++hops > most_hops || item->target_length == 0 || to[0] == '/')
				return -1;
			if (kept_used + item->target_length + 1 > sizeof kept)
				return -1;
			// Its own copy: the names stay in steps while more links follow.
			char *text = kept + kept_used;

			memcpy(text, to, item->target_length);
			text[item->target_length] = '\0';
			kept_used += item->target_length + 1;
			count = split_entry_path(text, target, deepest_entry, 0);
			if (count > deepest_entry || left + count > sizeof steps / sizeof steps[0])
				return -1;
			for (i = count; i-- > 0;)
				steps[left++] = Step{target[i], 1};
			continue;
		}
		if (left > 0) {
			// A folder, by an entry of its own or by the paths inside it.
			if (item != NULL && item->kind != kind_folder)
				return -1;
			memcpy(folder, child, length);
			folder_length = length;
			continue;
		}
		if (item == NULL || item->kind != kind_file)
			return -1;
		*found = *index_file(item);
		return found->number;
	}
	return -1;
}

long long find_entry(const char *dos_path, FoundFile *found)
{
	Name names[deepest];
	size_t count = split_wanted(dos_path, names);

	if (count == 0)
		return -1;
	return index_ready(names, count) ? resolve(names, count, found) : -1;
}

// SPDX-License-Identifier: ISC
// Which entry of the image a DOS path names. An archive is read front to
// back, so finding one name means a pass over all headers (the exact
// spelling may come after a variant in another case). One such pass per
// folder records the entries of the folder that the name rule picks; the
// files of that folder are then found in the index.

#include <archive.h>
#include <archive_entry.h>
#include <string.h>

#include "image_names.h"
#include "image_reader.h"

// The folder that the last pass looked in, as asked for ("\data2\quest\"),
// and the entries that the pass found in the folder that the rule picked.
static char index_folder[256];
static int index_built;
struct IndexEntry {
	long long number;	// the entry's place in the archive, from 0
	size_t name_at;
	size_t length;
	int regular;
};
// Room for a crowded folder of a CD: untouched room costs no memory.
static IndexEntry index_entries[128 * 1024];
static size_t index_count;
static char index_names[2 * 1024 * 1024];
static size_t index_names_used;
// When the folder holds more than the index can, it keeps only the variants
// of one file name, and a pass is made again for another name.
static char index_only[256];
static size_t index_only_length;
static int index_full;

// The folder picked so far: its names as the archive spells them.
static char chosen_bytes[256];
static Name chosen[deepest];
static size_t chosen_count;

void forget_index()
{
	index_built = 0;
}

static int index_add(long long number, Name name, int regular)
{
	IndexEntry *last = index_count != 0 ? &index_entries[index_count - 1] : NULL;

	// A subfolder's many entries name it once.
	if (!regular && last != NULL && !last->regular &&
	    names_same(name, Name{index_names + last->name_at, last->length}))
		return 1;
	if (index_count == sizeof index_entries / sizeof index_entries[0] ||
	    sizeof index_names - index_names_used < name.length)
		return 0;
	memcpy(index_names + index_names_used, name.bytes, name.length);
	index_entries[index_count].number = number;
	index_entries[index_count].name_at = index_names_used;
	index_entries[index_count].length = name.length;
	index_entries[index_count].regular = regular;
	index_count++;
	index_names_used += name.length;
	return 1;
}

// The index turned out too small: keep only the variants of only.
static void index_keep_only(Name only)
{
	size_t i, kept = 0, used = 0;

	index_full = 1;
	memcpy(index_only, only.bytes, only.length);
	index_only_length = only.length;
	for (i = 0; i < index_count; i++) {
		IndexEntry entry = index_entries[i];
		Name name = {index_names + entry.name_at, entry.length};

		if (!names_alike(name, only))
			continue;
		memmove(index_names + used, name.bytes, name.length);
		entry.name_at = used;
		index_entries[kept++] = entry;
		used += name.length;
	}
	index_count = kept;
	index_names_used = used;
}

// Weighs one entry against the folder picked so far (folder: the names asked
// for, all but the file's) and records it when it lies in that folder.
static void index_entry(long long number, const Name *names, size_t count, int regular,
			const Name *folder, size_t depth, Name file)
{
	size_t matched = 0, i;

	while (matched < depth && matched < count && names_alike(names[matched], folder[matched]))
		matched++;
	for (i = 0; i < matched && i < chosen_count; i++)
		if (!names_same(names[i], chosen[i]))
			break;
	if (i < matched && i < chosen_count) {
		if (!name_beats(names[i], chosen[i], folder[i]))
			return;
		chosen_count = 0;	// a better folder: what was recorded lies elsewhere
		index_count = 0;
		index_names_used = 0;
	}
	if (matched > chosen_count) {
		size_t used = 0;

		for (i = 0; i < matched; i++) {
			memcpy(chosen_bytes + used, names[i].bytes, names[i].length);
			chosen[i].bytes = chosen_bytes + used;
			chosen[i].length = names[i].length;
			used += names[i].length;
		}
		chosen_count = matched;
	}
	if (matched < depth || count <= depth)
		return;
	// In the folder: a file, or a name that a folder or link holds.
	Name name = names[depth];
	int is_file = regular && count == depth + 1;

	if (index_full && !names_alike(name, Name{index_only, index_only_length}))
		return;
	if (!index_add(number, name, is_file)) {
		index_keep_only(file);
		if (names_alike(name, file))
			index_add(number, name, is_file);
	}
}

// One pass over the archive's headers for the folder of the names asked for.
static void build_index(const char *path, const Name *names, size_t count)
{
	Name entry_names[deepest + 1];
	struct archive_entry *entry;
	size_t folder_length = (size_t)(names[count - 1].bytes - path);
	long long entries = 0;

	index_built = 0;
	index_count = 0;
	index_names_used = 0;
	index_full = 0;
	chosen_count = 0;
	if (folder_length >= sizeof index_folder || !start_reader())
		return;
	memcpy(index_folder, path, folder_length);
	index_folder[folder_length] = '\0';
	while (next_entry(&entry)) {
		const char *entry_name = entry_path(entry);
		size_t entry_count;

		entries++;
		if (entry_name == NULL)
			continue;
		entry_count = split_entry_path(entry_name, entry_names, deepest + 1, reader_is_iso);
		index_entry(reader_entry, entry_names, entry_count,
			    archive_entry_filetype(entry) == AE_IFREG || archive_entry_hardlink(entry) != NULL,
			    names, count - 1, names[count - 1]);
	}
	if (image_broken)
		return;
	if (!reader_stuck)
		check_whole_pass(entries);
	// A damaged archive has been reported; what came before the damage stays.
	index_built = 1;
}

static int index_serves(const char *path, const Name *names, size_t count)
{
	size_t folder_length = (size_t)(names[count - 1].bytes - path);

	return index_built && strlen(index_folder) == folder_length &&
	       memcmp(index_folder, path, folder_length) == 0 &&
	       (!index_full || names_alike(names[count - 1], Name{index_only, index_only_length}));
}

// The entry that the name rule picks for file in the indexed folder, or -1.
// Of entries with the very same name the last counts, as when unpacking.
static long long index_look_up(Name file)
{
	const IndexEntry *best = NULL;
	size_t i;

	for (i = 0; i < index_count; i++) {
		const IndexEntry *entry = &index_entries[i];
		Name name = {index_names + entry->name_at, entry->length};

		if (!names_alike(name, file))
			continue;
		if (best == NULL || names_same(name, Name{index_names + best->name_at, best->length}) ||
		    name_beats(name, Name{index_names + best->name_at, best->length}, file))
			best = entry;
	}
	return best != NULL && best->regular ? best->number : -1;
}

long long find_entry(const char *dos_path)
{
	Name names[deepest];
	size_t count = strlen(dos_path) < sizeof index_folder ? split_wanted(dos_path, names) : 0;

	if (count == 0)
		return -1;
	if (!index_serves(dos_path, names, count))
		build_index(dos_path, names, count);
	return index_built ? index_look_up(names[count - 1]) : -1;
}

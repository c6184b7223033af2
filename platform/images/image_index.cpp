// SPDX-License-Identifier: ISC
// The paths of an image as unpacking it (as bsdtar -x does) would leave
// them: the last entry of a path wins; a hard link shares its target's file,
// and bytes that come with a link are the bytes of every name of the file.
//
// An archive is read front to back, so one pass over all headers records
// every path in the index, and every file of the run is found there. An
// archive of more paths than the index holds is indexed again for each file
// name, keeping only the paths on the way to it.

#include <archive.h>
#include <archive_entry.h>
#include <stdint.h>
#include <string.h>

#include "image_index.h"

// Room for a crowded CD: room that is never touched costs no memory.
static const size_t most_paths = 128 * 1024;
static Indexed indexed[most_paths];
static size_t indexed_count;
static char path_pool[8 * 1024 * 1024];
static size_t pool_used;
// For each file (what hard links share), the entry that holds its bytes.
static FoundFile file_data[most_paths];
static size_t file_count;
// Paths by their hash: indexed's place plus one, 0 where free.
static uint32_t slots[2 * most_paths];

static int index_built;
static int index_overflowed;	// it holds only the way to one file name:
static char only_name[256];	// this one
static size_t only_length;


void forget_index()
{
	index_built = 0;
	index_overflowed = 0;
}

static uint32_t hash_of(const char *bytes, size_t length)
{
	uint32_t hash = 2166136261u;

	while (length-- > 0)
		hash = (hash ^ (unsigned char)*bytes++) * 16777619u;
	return hash;
}

// The slot of path: where it is, or where it would go.
static uint32_t *slot_of(const char *path, size_t length)
{
	const size_t size = sizeof slots / sizeof slots[0];
	size_t at = hash_of(path, length) & (size - 1);

	for (; slots[at] != 0; at = (at + 1) & (size - 1)) {
		const Indexed *other = &indexed[slots[at] - 1];

		if (other->path_length == length && memcmp(path_pool + other->path_at, path, length) == 0)
			break;
	}
	return &slots[at];
}

static Indexed *find_path(const char *path, size_t length)
{
	uint32_t *slot = slot_of(path, length);

	return *slot != 0 ? &indexed[*slot - 1] : NULL;
}

static int pool_add(const char *bytes, size_t length, size_t *at)
{
	if (sizeof path_pool - pool_used < length)
		return 0;
	memcpy(path_pool + pool_used, bytes, length);
	*at = pool_used;
	pool_used += length;
	return 1;
}

// Joins names with '/' into out (room bytes). Returns the length, or 0 when
// it does not fit or holds "..", which never names anything in an archive.
static size_t join(const Name *names, size_t count, char *out, size_t room)
{
	size_t length = 0, i;

	for (i = 0; i < count; i++) {
		if (names[i].length == 2 && names[i].bytes[0] == '.' && names[i].bytes[1] == '.')
			return 0;
		if (length + names[i].length + 1 > room)
			return 0;
		if (i != 0)
			out[length++] = '/';
		memcpy(out + length, names[i].bytes, names[i].length);
		length += names[i].length;
	}
	return length;
}

// Whether the overflowed index keeps a path of these names: those on the way
// to the file asked for, and links, which may lead anywhere.
static int on_the_way(const Name *names, size_t count, const Name *wanted, size_t depth, int link)
{
	size_t i;

	if (link)
		return 1;
	if (count > depth)
		return 0;
	for (i = 0; i < count; i++)
		if (!names_alike(names[i], wanted[i]))
			return 0;
	return 1;
}

// Records the entry that the reader stands at. Returns 0 when the index is full.
static int index_entry(struct archive_entry *entry, const Name *wanted, size_t depth)
{
	static char path[4096], target[4096];
	Name names[deepest_entry];
	const char *name = entry_path(entry);
	const char *hard_link = archive_entry_hardlink(entry);
	size_t count, length;
	Indexed item = {};

	if (name == NULL)
		return 1;
	count = split_entry_path(name, names, deepest_entry);
	if (count == 0 || count > deepest_entry || (length = join(names, count, path, sizeof path)) == 0)
		return 1;
	if (index_overflowed &&
	    !on_the_way(names, count, wanted, depth, archive_entry_filetype(entry) == AE_IFLNK))
		return 1;
	int has_bytes = archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0;
	int brings_bytes = 0;

	if (hard_link != NULL) {
		// Its target's file, and the target's bytes unless it brings its own.
		Name target_names[deepest_entry];
		size_t target_count = split_entry_path(hard_link, target_names, deepest_entry);
		size_t target_length = target_count <= deepest_entry
					       ? join(target_names, target_count, target, sizeof target) : 0;
		const Indexed *linked = target_length != 0 ? find_path(target, target_length) : NULL;

		if (linked != NULL && linked->kind == kind_file) {
			item.kind = kind_file;
			item.file = linked->file;
			brings_bytes = has_bytes;
		} else if (linked != NULL && linked->kind == kind_link && !has_bytes) {
			// A hard link to a symbolic link is that link again, read
			// from its own folder, as unpacking on Linux leaves it.
			item.kind = kind_link;
			item.target_at = linked->target_at;
			item.target_length = linked->target_length;
		} else {
			item.kind = has_bytes ? kind_file : kind_other;
			item.file = file_count;
		}
	} else {
		switch (archive_entry_filetype(entry)) {
		case AE_IFREG:
			item.kind = kind_file;
			item.file = file_count;
			break;
		case AE_IFDIR:
			item.kind = kind_folder;
			break;
		case AE_IFLNK:
			item.kind = kind_link;
			break;
		default:
			item.kind = kind_other;
		}
	}
	if (item.kind == kind_file && item.file == file_count) {
		file_count++;
		brings_bytes = 1;
	}
	if (item.kind == kind_link && hard_link == NULL) {
		const char *to = archive_entry_symlink(entry);

		if (to == NULL)
			to = archive_entry_symlink_utf8(entry);
		if (to == NULL)
			item.kind = kind_other;
		else if (!pool_add(to, strlen(to), &item.target_at))
			return 0;
		else
			item.target_length = strlen(to);
	}
	uint32_t *slot = slot_of(path, length);

	if (*slot != 0) {
		// The same path again: the later entry is what unpacking leaves.
		Indexed *old = &indexed[*slot - 1];

		item.path_at = old->path_at;
		item.path_length = old->path_length;
		*old = item;
	} else {
		if (indexed_count == most_paths || !pool_add(path, length, &item.path_at))
			return 0;
		item.path_length = length;
		indexed[indexed_count] = item;
		*slot = (uint32_t)++indexed_count;
	}
	if (brings_bytes)
		file_data[item.file] = FoundFile{reader_entry, archive_entry_size(entry),
						 path_pool + item.path_at, item.path_length};
	return 1;
}

// Whether the entry lies in a folder of the names asked for (any spelling).
static int in_the_folder(struct archive_entry *entry, const Name *wanted, size_t depth)
{
	Name names[deepest];
	const char *path = entry_path(entry);
	size_t count = path != NULL ? split_entry_path(path, names, deepest) : 0, i;

	if (count != depth)
		return 0;
	for (i = 0; i + 1 < depth; i++)
		if (!names_alike(names[i], wanted[i]))
			return 0;
	return 1;
}

static void clear_index()
{
	// Only slots that were used, so that untouched pages stay untouched; the
	// last first, so that each is found where it was put.
	for (size_t i = indexed_count; i-- > 0;) {
		const Indexed *item = &indexed[i];

		*slot_of(path_pool + item->path_at, item->path_length) = 0;
	}
	indexed_count = 0;
	pool_used = 0;
	file_count = 0;
}

// One pass over the archive's headers.
static void build_index(const Name *wanted, size_t depth)
{
	struct archive_entry *entry;
	long long entries = 0;

	index_built = 0;
	clear_index();
	if (index_overflowed) {
		memcpy(only_name, wanted[depth - 1].bytes, wanted[depth - 1].length);
		only_length = wanted[depth - 1].length;
	}
	if (!start_reader())
		return;
	forget_cache();
	while (next_entry(&entry)) {
		entries++;
		if (archive_entry_filetype(entry) == AE_IFREG && in_the_folder(entry, wanted, depth))
			cache_entry(entry);
		if (!index_entry(entry, wanted, depth)) {
			// Full: again, keeping only the way to this file name.
			if (index_overflowed)
				break;
			index_overflowed = 1;
			build_index(wanted, depth);
			return;
		}
	}
	if (image_drive.broken)
		return;
	if (!reader_stuck)
		check_whole_pass(entries);
	// A damaged archive has been reported; what came before the damage stays.
	index_built = 1;
}

int index_ready(const Name *wanted, size_t count)
{
	if (!index_built || (index_overflowed && !names_same(wanted[count - 1], Name{only_name, only_length})))
		build_index(wanted, count);
	return index_built;
}

size_t index_count()
{
	return indexed_count;
}

const Indexed *index_item(size_t i)
{
	return &indexed[i];
}

const char *index_text(size_t at)
{
	return path_pool + at;
}

const Indexed *index_path(const char *path, size_t length)
{
	return find_path(path, length);
}

const FoundFile *index_file(const Indexed *item)
{
	return &file_data[item->file];
}

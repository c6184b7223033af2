// SPDX-License-Identifier: ISC
// The names a folder holds, read once per run: a name that is not spelled
// as the folder spells it is looked up here, among them, instead of reading
// the folder again for every file of the collection and every missing one.

#include <dirent.h>
#include <limits.h>
#include <string.h>

#include "ascii_case.h"
#include "folder_names.h"

// Each name kept as its length byte, its bytes and a NUL. A folder whose
// names do not fit is read again at each look-up, as if nothing were kept
// (the sanitizer build keeps very few, so that its tests take that way too).
#ifndef PAVEND_NAME_POOL
#define PAVEND_NAME_POOL (256 * 1024)
#endif
static char name_pool[PAVEND_NAME_POOL];
static size_t pool_used;

struct KeptFolder {
	char path[PATH_MAX];
	size_t first, end;	// its names in name_pool
	int kept;		// 0: too many names to keep
};

static KeptFolder folders[4];	// the drive's folder, data2 and quest, and one more
static size_t folder_count;

// Whether candidate, a name of the same length, is the better match so far:
// the same as name ignoring case, and before chosen (if any) by bytes.
static int better(const char *candidate, const char *chosen, const char *name, size_t length)
{
	return same_ignoring_case(name, candidate, length) &&
	       (chosen == NULL || memcmp(candidate, chosen, length) < 0);
}

// Reads the folder without keeping it: the way for a folder too large to keep.
static const char *search_folder(const char *path, const char *name, size_t length)
{
	static char found[NAME_MAX + 1];
	DIR *dir = opendir(path);
	struct dirent *entry;
	const char *chosen = NULL;

	if (dir == NULL)
		return NULL;
	while ((entry = readdir(dir)) != NULL)
		if (strlen(entry->d_name) == length && better(entry->d_name, chosen, name, length))
			chosen = (const char *)memcpy(found, entry->d_name, length + 1);
	closedir(dir);
	return chosen;
}

static KeptFolder *keep_folder(const char *path)
{
	KeptFolder *folder;
	DIR *dir;
	struct dirent *entry;

	if (folder_count == sizeof folders / sizeof folders[0] || strlen(path) >= PATH_MAX)
		return NULL;
	folder = &folders[folder_count++];
	strcpy(folder->path, path);
	folder->first = folder->end = pool_used;
	folder->kept = 1;
	// A folder that does not open holds no names, for the whole run.
	if ((dir = opendir(path)) == NULL)
		return folder;
	while ((entry = readdir(dir)) != NULL) {
		size_t length = strlen(entry->d_name);

		if (length > 255 || sizeof name_pool - pool_used < length + 2) {
			folder->kept = 0;
			break;
		}
		name_pool[pool_used] = (char)length;
		memcpy(name_pool + pool_used + 1, entry->d_name, length + 1);
		pool_used += length + 2;
	}
	closedir(dir);
	if (!folder->kept)
		pool_used = folder->first;	// the room goes back
	folder->end = pool_used;
	return folder;
}

const char *spelling_in_folder(const char *path, const char *name, size_t length)
{
	KeptFolder *folder = NULL;
	const char *chosen = NULL;
	size_t i, at;

	for (i = 0; i < folder_count && folder == NULL; i++)
		if (strcmp(folders[i].path, path) == 0)
			folder = &folders[i];
	if (folder == NULL)
		folder = keep_folder(path);
	if (folder == NULL || !folder->kept)
		return search_folder(path, name, length);
	for (at = folder->first; at < folder->end; at += (unsigned char)name_pool[at] + 2)
		if ((unsigned char)name_pool[at] == length && better(name_pool + at + 1, chosen, name, length))
			chosen = name_pool + at + 1;
	return chosen;
}

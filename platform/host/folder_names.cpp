// SPDX-License-Identifier: ISC
// Finds the spelling of a name that a folder holds without reading the folder
// where it can: among the ASCII case variants of a name the all-upper-case one
// sorts first by bytes, and the variants in byte order are few for a short
// name, so a few lstat calls settle the rule. A folder with thousands of other
// files, common on CDs, is then never read. Longer names fall back to reading
// the folder once per run and keeping its names.

#include <dirent.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>

#include "ascii_case.h"
#include "folder_names.h"

// Variants tried by lstat: a name with more letters than this reads its folder.
const size_t most_letters_to_try = 6;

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

static KeptFolder folders[4];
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

// The folder's own spelling of name, from its names read once per run.
static const char *spelling_in_folder(const char *path, const char *name, size_t length)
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

// Tries the case variants of the name at path + at (length bytes) in byte
// order, upper case before lower at each letter from the left, leaving the
// first that exists in place. letters holds the offsets of its letters.
static int try_variants(char *path, size_t at, size_t length, const size_t *letters, size_t count)
{
	char exact[NAME_MAX + 1];
	unsigned long variant;
	struct stat st;

	memcpy(exact, path + at, length);
	for (variant = 0; variant < 1UL << count; variant++) {
		size_t i;

		for (i = 0; i < count; i++) {
			char c = (char)(fold_ascii((unsigned char)exact[letters[i]]) - ('a' - 'A'));

			path[at + letters[i]] = variant >> (count - 1 - i) & 1 ? (char)(c + ('a' - 'A')) : c;
		}
		if (memcmp(path + at, exact, length) != 0 && lstat(path, &st) == 0)
			return 1;
	}
	memcpy(path + at, exact, length);
	return 0;
}

int append_name(char *path, size_t size, size_t *end, const char *name, size_t length)
{
	size_t at = *end + 1;
	size_t letters[NAME_MAX];
	size_t count = 0, i;
	struct stat st;
	const char *spelling;

	if (length > NAME_MAX || size - *end < length + 2)
		return 0;
	path[*end] = '/';
	memcpy(path + at, name, length);
	path[at + length] = '\0';
	if (lstat(path, &st) == 0) {
		*end = at + length;
		return 1;
	}
	for (i = 0; i < length; i++) {
		unsigned char c = (unsigned char)name[i];

		if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
			letters[count++] = i;
	}
	if (count <= most_letters_to_try) {
		if (try_variants(path, at, length, letters, count)) {
			*end = at + length;
			return 1;
		}
		path[*end] = '\0';
		return 0;
	}
	path[*end] = '\0';
	spelling = spelling_in_folder(*end != 0 ? path : "/", name, length);
	if (spelling == NULL)
		return 0;
	path[*end] = '/';
	memcpy(path + at, spelling, length + 1);
	*end = at + length;
	return 1;
}

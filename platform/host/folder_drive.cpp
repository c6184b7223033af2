// SPDX-License-Identifier: ISC
// A host folder as a drive. Its folders are not read: among the ASCII case
// variants of a short name a few lstat calls find every one the folder
// holds, so a folder of thousands of other files, common on CDs, costs
// nothing. The system follows the folder's own links itself.

#include <dirent.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>

#include "folder_drive.h"
#include "pavend.h"

// Letters whose case variants are tried: an 8.3 name has at most 11.
const size_t most_letters = 11;

static char top[PATH_MAX];
static size_t top_end;
static char host_path[PATH_MAX];
static const DriveReports reports = {report_error, report_message};
static const char *drive_path_now;	// the folder being listed

// The folder's path on the host, '/', and room for a name after it; the
// length of what is there, or 0 when it does not fit.
static size_t folder_prefix(const char *path, size_t room)
{
	size_t length = strlen(path), end = top_end;
	size_t need = end + 1 + length + 1 + room + 1;

	if (need > sizeof host_path)
		return 0;
	memcpy(host_path, top, end);
	if (length != 0) {
		host_path[end] = '/';
		memcpy(host_path + end + 1, path, length);
		end += 1 + length;
	}
	if (end >= sizeof host_path - 1)	// for the compiler, which cannot tell
		return 0;
	host_path[end] = '/';
	return end + 1;
}

static int give(const char *name, size_t length, DriveEntryCall each, void *context)
{
	struct stat st;
	DriveEntry entry = {};

	if (lstat(host_path, &st) != 0)
		return 0;
	if (S_ISLNK(st.st_mode) && stat(host_path, &st) != 0) {
		// A link that leads nowhere is there, but is no file.
		entry.kind = entry_other;
	} else {
		entry.kind = S_ISDIR(st.st_mode) ? entry_folder : S_ISREG(st.st_mode) ? entry_file : entry_other;
	}
	entry.name = name;
	entry.name_length = length;
	entry.size = (long long)st.st_size;
	return each(context, &entry);
}

// Every entry, read from the folder: only for the line that says where a
// collection one level down is.
static int list_all(DriveEntryCall each, void *context)
{
	size_t at = folder_prefix(drive_path_now, NAME_MAX);
	DIR *dir;
	struct dirent *entry;

	if (at == 0)
		return 0;
	host_path[at - 1] = '\0';
	dir = opendir(at > 1 ? host_path : "/");
	host_path[at - 1] = '/';
	if (dir == NULL)
		return 0;
	while ((entry = readdir(dir)) != NULL) {
		size_t length = strlen(entry->d_name);

		if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
			continue;
		memcpy(host_path + at, entry->d_name, length + 1);
		if (give(host_path + at, length, each, context))
			break;
	}
	closedir(dir);
	return 0;
}

// Every variant of wanted that the folder holds, in byte order (upper case
// before lower at each letter from the left), the exact spelling first.
static int list_folder(Drive *drive, unsigned long long, const char *wanted, size_t length, DriveEntryCall each,
		       void *context)
{
	size_t letters[most_letters], count = 0, at, i;
	char *name;

	drive_path_now = drive->path;
	if (wanted == NULL)
		return list_all(each, context);
	at = folder_prefix(drive->path, length);
	name = host_path + at;
	if (at == 0)
		return 0;
	for (i = 0; i < length; i++) {
		unsigned char c = (unsigned char)wanted[i];

		if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
			if (count == most_letters)
				return 0;
			letters[count++] = i;
		}
	}
	memcpy(name, wanted, length);
	name[length] = '\0';
	if (give(name, length, each, context))
		return 0;
	for (unsigned long variant = 0; variant < 1UL << count; variant++) {
		for (i = 0; i < count; i++) {
			char c = (char)(wanted[letters[i]] & ~0x20);

			name[letters[i]] = variant >> (count - 1 - i) & 1 ? (char)(c | 0x20) : c;
		}
		if (memcmp(name, wanted, length) != 0 && give(name, length, each, context))
			return 0;
	}
	return 0;
}

static const DriveKind folder_kind = {"folder", list_folder, NULL, NULL, NULL, 0, NULL};
static Drive drive;

Drive *folder_drive(const char *folder, size_t length)
{
	if (drive.kind != NULL && length == top_end && memcmp(top, folder, length) == 0)
		return &drive;
	if (length >= sizeof top)
		return NULL;
	memcpy(top, folder, length);
	top[length] = '\0';
	top_end = length;
	drive.kind = &folder_kind;
	drive.shown = length != 0 ? top : "/";
	drive.reports = &reports;
	drive.root = 0;
	drive_begin(&drive);
	return &drive;
}

const char *folder_path(const Drive *d)
{
	size_t at = folder_prefix(d->path, 0);

	if (at == 0)
		return NULL;
	host_path[at - 1] = '\0';
	return host_path;
}

// SPDX-License-Identifier: ISC
// An archive that libarchive reads (7z, tar and the compressed tars, cpio,
// lha, cab) as a drive: its folders are the paths of its index, each path
// as the last entry of it left it, and a file's bytes come out of libarchive.

#include <string.h>

#include "image_index.h"

// Each child of the folder at drive->path: an entry of its own, or a folder
// that only the paths inside it show.
static int list_archive(Drive *drive, unsigned long long, const char *, size_t, DriveEntryCall each,
			void *context)
{
	size_t folder_length = strlen(drive->path);

	for (size_t i = 0; i < index_count(); i++) {
		const Indexed *item = index_item(i);
		const char *path = index_text(item->path_at);
		size_t length = item->path_length, start = 0;
		DriveEntry entry = {};

		if (folder_length != 0) {
			if (length <= folder_length + 1 || path[folder_length] != '/' ||
			    memcmp(path, drive->path, folder_length) != 0)
				continue;
			start = folder_length + 1;
		}
		const char *slash = (const char *)memchr(path + start, '/', length - start);

		entry.name = path + start;
		entry.name_length = slash != NULL ? (size_t)(slash - entry.name) : length - start;
		if (slash != NULL) {
			// Given by its own entry, where it has one.
			if (index_path(path, (size_t)(slash - path)) != NULL)
				continue;
			entry.kind = entry_folder;
		} else if (item->kind == kind_file) {
			entry.kind = entry_file;
			entry.node = i + 1;
			entry.size = index_file(item)->size;
		} else if (item->kind == kind_link) {
			entry.kind = entry_link;
			entry.target = index_text(item->target_at);
			entry.target_length = item->target_length;
		} else {
			entry.kind = item->kind == kind_folder ? entry_folder : entry_other;
		}
		if (each(context, &entry))
			break;
	}
	return 0;
}

static int open_archive_file(Drive *, DriveFile *file)
{
	return entry_open(index_file(index_item((size_t)file->entry.node - 1)));
}

static size_t read_archive_file(Drive *, DriveFile *file, char *buffer, size_t size)
{
	return entry_take(buffer, size, &file->error, &file->cause);
}

// Read to its end when closed, so that its checksum is checked.
static const DriveKind archive_kind = {"archive", list_archive, open_archive_file, read_archive_file,
				       NULL, 1, NULL};

int archive_open(Drive *drive, const char *dos_path)
{
	Name names[deepest];
	size_t count = split_wanted(dos_path, names);

	drive->kind = &archive_kind;
	drive->root = 0;
	if (count != 0 && question_place(names[count - 1]) >= 0)
		asked_place = question_place(names[count - 1]);
	return count != 0 && index_ready(names, count) ? 0 : -1;
}

// SPDX-License-Identifier: ISC
// A folder of a zip archive: the names in the central directory below it,
// each read as unpacking reads it. Folders are implicit in the names
// ("DATA2/QUEST/QD0.DAT"), with entries of their own or not; '\' (from DOS
// zippers, and no part of a DOS name) separates as '/' does; empty and "."
// parts are dropped, and a name with a ".." part is passed over.

#include <string.h>

#include "drive_spelling.h"
#include "drive_text.h"
#include "zip_reader.h"

// A folder's node: its path is the first length bytes of the name of the
// entry at at. The walk keeps the last entry of a name, so the node it
// keeps for a folder is always that of the directory's last name below it.
// The top's is 1.
static unsigned long long folder_node(long long at, size_t length)
{
	return (unsigned long long)(at + 1) << 16 | length;
}

// The folder listed: its parts joined by '/' ("DATA2/QUEST"), and its node.
static char folder[65536];
static size_t folder_length;
static unsigned long long folder_held;
static unsigned long folder_opened;

// A link's target, as its entry holds it.
static char target[4096];

static int separator(char c)
{
	return c == '/' || c == '\\';
}

// The next part of name (length bytes) from at: where it begins, and *end
// where it ends; length when there is none.
static size_t next_part(const char *name, size_t length, size_t at, size_t *end)
{
	for (;;) {
		size_t stop;

		while (at < length && separator(name[at]))
			at++;
		for (stop = at; stop < length && !separator(name[stop]); stop++)
			;
		*end = stop;
		if (stop - at != 1 || name[at] != '.')
			return at;
		at = stop;
	}
}

static int has_dot_dot(const char *name, size_t length)
{
	size_t end;

	for (size_t at = next_part(name, length, 0, &end); at < length; at = next_part(name, length, end, &end))
		if (end - at == 2 && name[at] == '.' && name[at + 1] == '.')
			return 1;
	return 0;
}

// Where the part after the folder's begins in name; length + 1 when name
// is not below the folder.
static size_t below_folder(const char *name, size_t length)
{
	size_t at = 0, part = 0;

	while (part < folder_length) {
		size_t part_end = part, end, start = next_part(name, length, at, &end);

		while (part_end < folder_length && folder[part_end] != '/')
			part_end++;
		if (end - start != part_end - part || memcmp(name + start, folder + part, end - start) != 0)
			return length + 1;
		at = end;
		part = part_end + 1;
	}
	return at;
}

// Sets folder to the folder that node names; 0 after a line.
static int take_folder(Drive *drive, unsigned long long node)
{
	ZipEntry entry;
	size_t prefix = (size_t)(node & 0xFFFF), end;

	if (folder_opened == zip.opened && folder_held == node)
		return 1;
	folder_opened = 0;
	folder_length = 0;
	if (node != 1) {
		if (!zip_entry_at(drive, (long long)(node >> 16) - 1, &entry))
			return 0;
		for (size_t at = next_part(entry.name, prefix, 0, &end); at < prefix;
		     at = next_part(entry.name, prefix, end, &end)) {
			if (folder_length != 0)
				folder[folder_length++] = '/';
			memcpy(folder + folder_length, entry.name + at, end - at);
			folder_length += end - at;
		}
	}
	folder_opened = zip.opened;
	folder_held = node;
	return 1;
}

// What an entry of its own is, by its mode where a Unix zipper gave one
// (zip -y keeps links), else by the DOS attribute for a folder.
static DriveEntryKind kind_of(const ZipEntry *entry)
{
	switch (entry->system == 3 ? entry->attributes >> 16 & 0170000 : 0) {
	case 0040000:
		return entry_folder;
	case 0120000:
		return entry_link;
	case 0100000:
		return entry_file;
	case 0:
		return entry->attributes & 0x10 ? entry_folder : entry_file;
	default:
		return entry_other;	// a device, a FIFO, a socket
	}
}

// Gives each what entry shows in the folder, when its name there matches
// wanted; 1 when each says to stop, -1 when a link could not be read.
static int give(Drive *drive, const ZipEntry *entry, const char *wanted, size_t length, DriveEntryCall each,
		void *context)
{
	const char *name = entry->name;
	size_t name_length = entry->name_length, child = below_folder(name, name_length), end;
	DriveEntry given;

	if (child > name_length || (child = next_part(name, name_length, child, &end)) == name_length)
		return 0;	// not below it, or the folder's own entry
	if (wanted != NULL && (end - child != length || !same_ignoring_case(name + child, wanted, length)))
		return 0;
	if (has_dot_dot(name, name_length))
		return 0;
	memset(&given, 0, sizeof given);
	given.name = name + child;
	given.name_length = end - child;
	// Anything after the part (a '/' at least) makes it a folder.
	given.kind = end < name_length ? entry_folder : kind_of(entry);
	if (given.kind == entry_folder) {
		given.node = folder_node(entry->at, end);
	} else if (given.kind == entry_file) {
		given.node = (unsigned long long)entry->at;
		given.size = entry->size;
		given.place[0] = entry->local;
		given.place[1] = entry->compressed;
		given.place[2] = (long long)((unsigned long long)entry->crc | (unsigned long long)entry->method << 32 |
					     (unsigned long long)entry->flags << 48);
	} else if (given.kind == entry_link) {
		DriveLine link;
		int read;

		line_start(&link);
		line_text(&link, drive->path);
		if (drive->path[0] != '\0')
			line_text(&link, "/");
		line_bytes(&link, given.name, given.name_length);
		if ((read = zip_link_target(drive, entry, &link, target, sizeof target, &given.target_length)) < 0)
			return -1;
		given.target = read != 0 ? target : NULL;
		given.size = (long long)given.target_length;
	}
	return each(context, &given) != 0;
}

static void count_mismatch(Drive *drive, long long count)
{
	DriveLine line;

	line_start(&line);
	line_text(&line, "damaged: its central directory holds ");
	line_number(&line, count);
	line_text(&line, " entries, where its end record counts ");
	line_number(&line, zip.entries);
	drive_damage(drive, line.text);
}

int zip_list(Drive *drive, unsigned long long node, const char *wanted, size_t length, DriveEntryCall each,
	     void *context)
{
	ZipEntry entry;
	long long count = 0;

	if (!take_folder(drive, node))
		return -1;
	for (long long at = zip.directory; at < zip.directory_end; at = entry.next, count++) {
		int given;

		if (!zip_entry_at(drive, at, &entry) || (given = give(drive, &entry, wanted, length, each, context)) < 0)
			return -1;
		if (given > 0)
			return 0;
	}
	// A count of 16 bits wraps in an archive of more entries without
	// zip64, or stays at its largest.
	if (zip.wide_count ? count != zip.entries : (count & 0xFFFF) != zip.entries && zip.entries != 0xFFFF) {
		count_mismatch(drive, count);
		return -1;
	}
	return 0;
}

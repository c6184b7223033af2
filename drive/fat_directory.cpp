// SPDX-License-Identifier: ISC
// A FAT directory's entries, read a piece at a time: the root of FAT12 and
// FAT16 from its fixed place, every other directory through its cluster
// chain. A directory ends at its first unused entry, or at its chain's end;
// one that goes on past the 65,536 entries FAT allows a directory, or whose
// chain loops, never ends, and is damage.
//
// A folder's node is its first cluster (the root of FAT12 and FAT16, which
// has none, is 1), so that a folder met again on the walk's way down is
// one; a file's is the byte of its entry on the disk. A file keeps its first
// cluster in place[0].

#include <string.h>

#include "disk_reader.h"
#include "drive_spelling.h"
#include "drive_text.h"
#include "fat.h"

enum { entry_bytes = 32, entry_attributes = 11, entry_cluster_high = 20, entry_cluster = 26,
       entry_size = 28 };
enum { attribute_volume = 0x08, attribute_folder = 0x10, attribute_long = 0x0F };
enum { most_entries = 65536, fixed_root = 1 };

static unsigned char piece[16384];

// The listing going on.
static const char *wanted;
static size_t wanted_length;
static DriveEntryCall each;
static void *each_context;
static unsigned long long entries;

unsigned long long fat_root_node()
{
	return fat.bits == 32 ? (unsigned long long)fat.root_cluster : (unsigned long long)fixed_root;
}

static unsigned long long folder_node(unsigned long cluster)
{
	return cluster == 0 ? fat_root_node() : cluster;
}

static int give(const unsigned char *entry, long long at)
{
	size_t length;
	const char *name = names_short(entry, &length);
	unsigned long cluster = disk_half(entry + entry_cluster);
	DriveEntry given;

	if ((length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.'))
		return 0;
	if (wanted != NULL && (length != wanted_length || !same_ignoring_case(name, wanted, length)))
		return 0;
	// FAT16's high half is OS/2's handle on the file's extended attributes.
	if (fat.bits == 32)
		cluster |= disk_half(entry + entry_cluster_high) << 16;
	memset(&given, 0, sizeof given);
	given.name = name;
	given.name_length = length;
	if (entry[entry_attributes] & attribute_folder) {
		given.kind = entry_folder;
		given.node = folder_node(cluster);
	} else {
		given.kind = entry_file;
		given.node = (unsigned long long)at;
		given.size = (long long)disk_word(entry + entry_size);
		given.place[0] = (long long)cluster;
	}
	return each(each_context, &given) != 0;
}

// The entries of bytes (length of them, at byte at of the disk). 0 to go
// on; 1 at the directory's end, or when each stopped; -1 after a line.
static int take(Drive *drive, const unsigned char *bytes, size_t length, long long at)
{
	for (size_t i = 0; i < length; i += entry_bytes) {
		const unsigned char *entry = bytes + i;

		if (entry[0] == 0)
			return 1;
		if (++entries > most_entries) {
			DriveLine line;

			fat_line(drive, &line);
			line_text(&line, "the directory does not end within 65,536 entries");
			drive_damage(drive, line.text);
			return -1;
		}
		if (entry[0] == 0xE5) {
			names_forget();
		} else if ((entry[entry_attributes] & 0x3F) == attribute_long) {
			names_take_long(entry);
		} else if (entry[entry_attributes] & attribute_volume) {
			names_forget();
		} else if (give(entry, at + (long long)i)) {
			return 1;
		}
	}
	return 0;
}

// The bytes of a directory from at, length of them, a piece at a time.
static int take_run(Drive *drive, long long at, long long length)
{
	for (long long done = 0; done < length;) {
		size_t step = length - done < (long long)sizeof piece ? (size_t)(length - done) : sizeof piece;
		int stop;

		if (!disk_read(drive, at + done, piece, step))
			return -1;
		if ((stop = take(drive, piece, step, at + done)) != 0)
			return stop;
		done += (long long)step;
	}
	return 0;
}

static int take_chain(Drive *drive, unsigned long first)
{
	FatChain chain;
	int link;

	if (!fat_cluster_valid(first)) {
		first_cluster_damage(drive, first, "the directory's");
		return -1;
	}
	chain_begin(&chain, first);
	do {
		int stop = take_run(drive, fat_cluster_at(chain.cluster), fat.cluster);

		if (stop != 0)
			return stop;
	} while ((link = chain_step(drive, &chain)) == link_next);
	if (link == link_end)
		return 1;
	chain_damage(drive, &chain, link, "the directory's");
	return -1;
}

int fat_list(Drive *drive, unsigned long long folder, const char *name, size_t length, DriveEntryCall call,
	     void *context)
{
	int stop;

	wanted = name;
	wanted_length = length;
	each = call;
	each_context = context;
	entries = 0;
	names_forget();
	if (folder == fixed_root && fat.bits != 32)
		stop = take_run(drive, fat.at + fat.root, (long long)fat.root_entries * entry_bytes);
	else
		stop = take_chain(drive, (unsigned long)folder);
	return stop < 0 ? -1 : 0;
}

// The folder found by find_folder, and its name for the path of lines.
struct Found {
	unsigned long long node;
	char name[256];
	int found;
};

static int find_folder(void *context, const DriveEntry *entry)
{
	Found *found = (Found *)context;

	if (entry->kind != entry_folder || entry->name_length >= sizeof found->name)
		return 0;
	found->node = entry->node;
	memcpy(found->name, entry->name, entry->name_length);
	found->name[entry->name_length] = '\0';
	found->found = 1;
	return 1;
}

int fat_reach(Drive *drive)
{
	static const char *const path[] = {"DATA2", "QUEST"};
	unsigned long long node = fat_root_node();
	static Found found[2];
	int depth;

	drive->path = "";
	for (depth = 0; depth < 2; depth++) {
		found[depth].found = 0;
		if (fat_list(drive, node, path[depth], strlen(path[depth]), find_folder, &found[depth]) < 0 ||
		    drive->broken || drive->pending)
			return -1;
		if (!found[depth].found)
			break;
		node = found[depth].node;
		drive->path = found[depth].name;
	}
	drive->path = "";
	return depth;
}

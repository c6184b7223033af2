// SPDX-License-Identifier: ISC
// The FAT file system on a disk image's volume: its boot sector judged and
// its layout (fat_boot.cpp), the table's entries and the cluster chains
// through it (fat_table.cpp), a directory's entries (fat_directory.cpp) and
// their names (fat_names.cpp), a file's bytes (fat_file.cpp). Offsets are
// the disk's (disk_read), sizes the volume's own, whatever the disk's
// sector size.

#ifndef PAVEND_FAT_H
#define PAVEND_FAT_H

#include "drive.h"

struct DriveLine;

struct FatVolume {
	long long at;			// its first byte on the disk
	unsigned long sector;		// its sectors' bytes
	unsigned long cluster;		// a cluster's bytes
	long long table;		// the FAT read, from the volume's start
	long long table_bytes;
	long long root;			// FAT12 and FAT16: the root directory's place
	unsigned long root_entries;
	unsigned long root_cluster;	// FAT32: the root directory's first cluster
	long long data;			// cluster 2
	unsigned long clusters;		// they are 2 to clusters + 1
	int bits;			// 12, 16 or 32
};

extern FatVolume fat;
extern unsigned long fat_mounts;	// which volume of the run is mounted, for what is kept of it

enum { boot_bytes = 96 };	// of a boot sector, as fat_judge reads it

// Whether boot (the first boot_bytes of a sector at at on the disk) is a
// FAT boot sector whose fields make sense together: 1 with *volume its
// layout, else 0. Its jump bytes and media byte are not asked.
int fat_judge(const unsigned char *boot, long long at, FatVolume *volume);

// Makes drive the FAT drive over volume.
void fat_mount(Drive *drive, const FatVolume *volume);

// Starts a line about the folder or file at the walk's path ("DATA2/QUEST: ").
void fat_line(Drive *drive, DriveLine *line);

// fat_table.cpp: where a chain of clusters stopped, or that it goes on.
enum FatLink { link_next, link_end, link_free, link_bad, link_outside, link_loop, link_failed };

// A chain followed from its first cluster, with Brent's check for a loop.
struct FatChain {
	unsigned long cluster;		// where it stands
	unsigned long value;		// the FAT's entry for it, once read
	unsigned long long count;	// clusters so far, the first among them
	unsigned long tortoise;
	unsigned long long power, lambda;
};

// Whether cluster is one of the volume's.
int fat_cluster_valid(unsigned long cluster);
long long fat_cluster_at(unsigned long cluster);

void chain_begin(FatChain *chain, unsigned long first);
// Follows one link: link_next (standing on the next cluster), or why not:
// the chain ended, or ran into damage; link_failed after a line.
int chain_step(Drive *drive, FatChain *chain);
// The line for a chain stopped by link (of whose: "its", "the
// directory's"), or for a first cluster that is none of the volume's.
void chain_damage(Drive *drive, const FatChain *chain, int link, const char *whose);
void first_cluster_damage(Drive *drive, unsigned long first, const char *whose);

// fat_names.cpp: the long name that entries before a short one spell, in
// pieces (names_take_long), forgotten at a deleted entry or a volume label
// (names_forget); names_short gives the short entry's name: that long name
// where it is whole and its checksum the entry's, else the 8.3 name. Its
// bytes stay until the next call.
void names_forget();
void names_take_long(const unsigned char *entry);
const char *names_short(const unsigned char *entry, size_t *length);

// fat_directory.cpp: the kind's list, and the root's node.
unsigned long long fat_root_node();
int fat_list(Drive *drive, unsigned long long folder, const char *wanted, size_t length, DriveEntryCall each,
	     void *context);

// How far down DATA2\QUEST the volume reaches: 2 when it holds it, 1 for
// DATA2 alone, 0 for neither; -1 after a line.
int fat_reach(Drive *drive);

// fat_file.cpp: the kind's open, read and runs.
int fat_open_file(Drive *drive, DriveFile *file);
size_t fat_read(Drive *drive, DriveFile *file, char *buffer, size_t size);
int fat_runs(Drive *drive, DriveFile *file, DriveRunCall each, void *context);

#endif

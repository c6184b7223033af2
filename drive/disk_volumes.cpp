// SPDX-License-Identifier: ISC
// The FAT volumes of a disk: one whose boot sector is the disk's first
// sector (floppies); else those of a PC-98 partition table (16 entries of
// 32 bytes in the disk's sector 1, in its own sector size: byte 256 on a
// disk of 256-byte sectors), whose starts are cylinder, head and sector;
// then those of an MBR, its extended chain's logical ones after its own.
// A table's entry counts only where a sensible boot sector is where it
// points, so that bytes that look like a table by chance name nothing.

#include <string.h>

#include "disk_reader.h"
#include "fat.h"

struct Geometry {
	unsigned long heads, sectors;
};

// Where a PC-98 table's CHS may have been counted in, after the header's
// own: partitioned by one tool, a disk may carry another's geometry. Those
// that PC-98 emulators give IDE and SASI disks (8 or 4 heads of 17, 32 or 33
// sectors), parted's for a disk that tells none (4 of 32), and LBA's.
static const Geometry usual[] = {
	{8, 17}, {4, 32}, {8, 33}, {4, 33}, {8, 32}, {16, 17}, {16, 63}, {255, 63},
};
static const unsigned long pc98_sector_sizes[] = {512, 256, 1024};

enum { pc98_entries = 16, pc98_entry = 32 };
enum {
	pc98_mid,
	pc98_sid,
	pc98_start_sector = 8,
	pc98_start_head = 9,
	pc98_start_cylinder = 10,
	pc98_end_cylinder = 14,
	pc98_name = 16,
};
enum { mbr_entries = 0x1BE, mbr_entry = 16, mbr_signature = 0x1FE };
enum { mbr_type = 4, mbr_start = 8, mbr_count = 12 };
enum { most_logical = 128 };

static unsigned char sector[pc98_entries * pc98_entry];
static long long *found;
static int found_room, found_count;

// Takes the volume at offset where a sensible boot sector is there (once).
// 1 when one is, 0 when not, -1 after a line.
static int try_volume(Drive *drive, long long offset)
{
	unsigned char boot[boot_bytes];
	FatVolume volume;
	int held = disk_boot_sector(drive, offset, boot);

	if (held <= 0)
		return held;
	if (!fat_judge(boot, offset, &volume))
		return 0;
	for (int i = 0; i < found_count; i++)
		if (found[i] == offset)
			return 1;
	if (found_count < found_room)
		found[found_count++] = offset;
	return 1;
}

// Whether an entry is a used one that could be a partition's; an unused
// one is 0 in its two first bytes.
static int pc98_used(const unsigned char *entry)
{
	if ((entry[pc98_mid] & 0x7F) == 0 || (entry[pc98_sid] & 0x7F) == 0 ||
	    disk_half(entry + pc98_end_cylinder) < disk_half(entry + pc98_start_cylinder))
		return 0;
	for (int i = pc98_name; i < pc98_entry; i++)
		if (entry[i] != 0 && entry[i] < 0x20)
			return 0;
	return 1;
}

// The volume of a PC-98 entry: its start through the header's geometry,
// else through each usual one in turn.
static int pc98_volume(Drive *drive, const unsigned char *entry, unsigned long size)
{
	unsigned long cylinder = disk_half(entry + pc98_start_cylinder);
	unsigned long head = entry[pc98_start_head], sector_number = entry[pc98_start_sector];

	for (int g = -1; g < (int)(sizeof usual / sizeof usual[0]); g++) {
		Geometry geometry = g < 0 ? Geometry{disk.heads, disk.sectors} : usual[g];
		long long at = (((long long)cylinder * (long long)geometry.heads + (long long)head) *
				    (long long)geometry.sectors + (long long)sector_number) * (long long)size;
		int taken;

		if (geometry.heads == 0 || head >= geometry.heads || sector_number >= geometry.sectors ||
		    at <= (long long)size)
			continue;
		if ((taken = try_volume(drive, at)) != 0)
			return taken;
	}
	return 0;
}

// A PC-98 table in sector 1 of a disk of sectors of size: every entry used
// or unused, and one used at least.
static int pc98_table(Drive *drive, unsigned long size)
{
	int used = 0;

	if (!disk_holds(drive, size, sizeof sector))
		return 0;
	if (!disk_read(drive, size, sector, sizeof sector))
		return -1;
	for (int i = 0; i < pc98_entries; i++) {
		const unsigned char *entry = sector + i * pc98_entry;

		if (entry[pc98_mid] == 0 && entry[pc98_sid] == 0)
			continue;
		if (!pc98_used(entry))
			return 0;
		used++;
	}
	if (used == 0)
		return 0;
	for (int i = 0; i < pc98_entries; i++) {
		unsigned char entry[pc98_entry];

		memcpy(entry, sector + i * pc98_entry, sizeof entry);
		if ((entry[pc98_mid] != 0 || entry[pc98_sid] != 0) && pc98_volume(drive, entry, size) < 0)
			return -1;
	}
	return 0;
}

static int extended(unsigned type)
{
	return type == 0x05 || type == 0x0F || type == 0x85;
}

// An MBR, or an extended boot record, at at: its signature, and each
// entry unused or with a start and a length. 1 with its entries in sector.
static int boot_record(Drive *drive, long long at)
{
	if (!disk_holds(drive, at, 512))
		return 0;
	if (!disk_read(drive, at, sector, 512))
		return -1;
	if (sector[mbr_signature] != 0x55 || sector[mbr_signature + 1] != 0xAA)
		return 0;
	for (int i = 0; i < 4; i++) {
		const unsigned char *entry = sector + mbr_entries + i * mbr_entry;

		if ((entry[0] != 0 && entry[0] != 0x80) ||
		    (entry[mbr_type] != 0 && (disk_word(entry + mbr_start) == 0 || disk_word(entry + mbr_count) == 0)))
			return 0;
	}
	return 1;
}

// The logical volumes of the extended partition at base: each record's first
// entry is one, relative to the record; its second, the next record,
// relative to base.
static int logical_volumes(Drive *drive, long long base, unsigned long unit)
{
	long long at = base;

	for (int n = 0; n < most_logical; n++) {
		const unsigned char *first = sector + mbr_entries, *next = first + mbr_entry;
		int record = boot_record(drive, at);
		long long volume, following;

		if (record <= 0)
			return record;
		volume = at + (long long)disk_word(first + mbr_start) * (long long)unit;
		following = base + (long long)disk_word(next + mbr_start) * (long long)unit;
		if (!extended(next[mbr_type]) || following == at)
			next = NULL;
		if (first[mbr_type] != 0 && !extended(first[mbr_type]) && try_volume(drive, volume) < 0)
			return -1;
		if (next == NULL)
			return 0;
		at = following;
	}
	return 0;
}

static int mbr_volumes(Drive *drive)
{
	unsigned char entries[4 * mbr_entry];
	unsigned long unit = disk.sector_size != 0 ? disk.sector_size : 512;
	int record = boot_record(drive, 0);

	if (record <= 0)
		return record;
	memcpy(entries, sector + mbr_entries, sizeof entries);
	for (int i = 0; i < 4; i++) {
		const unsigned char *entry = entries + i * mbr_entry;

		if (entry[mbr_type] != 0 && !extended(entry[mbr_type]) &&
		    try_volume(drive, (long long)disk_word(entry + mbr_start) * (long long)unit) < 0)
			return -1;
	}
	for (int i = 0; i < 4; i++) {
		const unsigned char *entry = entries + i * mbr_entry;

		if (extended(entry[mbr_type]) &&
		    logical_volumes(drive, (long long)disk_word(entry + mbr_start) * (long long)unit, unit) < 0)
			return -1;
	}
	return 0;
}

int disk_volumes(Drive *drive, long long *offsets, int room)
{
	int first;

	found = offsets;
	found_room = room;
	found_count = 0;
	if ((first = try_volume(drive, 0)) != 0)
		return first < 0 ? -1 : found_count;
	if (disk.sector_size != 0) {
		if (pc98_table(drive, disk.sector_size) < 0)
			return -1;
	} else {
		for (size_t i = 0; i < sizeof pc98_sector_sizes / sizeof pc98_sector_sizes[0]; i++)
			if (pc98_table(drive, pc98_sector_sizes[i]) < 0)
				return -1;
	}
	if (mbr_volumes(drive) < 0)
		return -1;
	return found_count;
}

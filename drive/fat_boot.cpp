// SPDX-License-Identifier: ISC
// A FAT volume's boot sector: its BIOS parameter block, judged by whether
// its fields make sense together (PC-98 disks carry other jump bytes and
// media bytes than IBM's), and the layout it gives. FAT12 or FAT16 by the
// count of clusters; FAT32 where the 16-bit sectors-per-FAT field is 0.

#include <string.h>

#include "disk_reader.h"
#include "drive_text.h"
#include "fat.h"

FatVolume fat;
unsigned long fat_mounts;

enum {
	bpb_sector = 11,
	bpb_cluster = 13,
	bpb_reserved = 14,
	bpb_fats = 16,
	bpb_root_entries = 17,
	bpb_total = 19,
	bpb_fat_sectors = 22,
	bpb_total_32 = 32,
	bpb_fat_sectors_32 = 36,
	bpb_flags_32 = 40,	// bit 7: one FAT is used, the one in bits 0 to 3
	bpb_root_32 = 44,
};

// The highest cluster number each width leaves below its bad and end marks.
static unsigned long highest_cluster(int bits)
{
	return bits == 12 ? 0xFF6UL : bits == 16 ? 0xFFF6UL : 0x0FFFFFF6UL;
}

int fat_judge(const unsigned char *boot, long long at, FatVolume *volume)
{
	unsigned long sector = disk_half(boot + bpb_sector), cluster = boot[bpb_cluster];
	unsigned long reserved = disk_half(boot + bpb_reserved), fats = boot[bpb_fats];
	unsigned long root_entries = disk_half(boot + bpb_root_entries);
	unsigned long long total = disk_half(boot + bpb_total), per_fat = disk_half(boot + bpb_fat_sectors);
	unsigned long long root_sectors, data, clusters, entries;
	int wide = per_fat == 0, active = 0;

	if (total == 0)
		total = disk_word(boot + bpb_total_32);
	if (wide) {
		per_fat = disk_word(boot + bpb_fat_sectors_32);
		if (boot[bpb_flags_32] & 0x80)
			active = boot[bpb_flags_32] & 0x0F;
	}
	if (sector < 128 || sector > 4096 || (sector & (sector - 1)) != 0 || cluster == 0 ||
	    (cluster & (cluster - 1)) != 0 || reserved == 0 || fats == 0 || fats > 4 || active >= (int)fats ||
	    per_fat == 0 || total == 0 || (wide ? root_entries != 0 : root_entries == 0))
		return 0;
	root_sectors = ((unsigned long long)root_entries * 32 + sector - 1) / sector;
	data = reserved + fats * per_fat + root_sectors;
	if (data >= total || (clusters = (total - data) / cluster) == 0)
		return 0;
	memset(volume, 0, sizeof *volume);
	volume->bits = wide ? 32 : clusters < 4085 ? 12 : 16;
	// A FAT too short for the clusters leaves those it cannot chain unused.
	entries = per_fat * sector * 8 / (unsigned long long)volume->bits;
	if (entries < 3)
		return 0;
	if (clusters > entries - 2)
		clusters = entries - 2;
	if (clusters > highest_cluster(volume->bits) - 1)
		clusters = highest_cluster(volume->bits) - 1;
	volume->at = at;
	volume->sector = sector;
	volume->cluster = sector * cluster;
	volume->table = (long long)((reserved + (unsigned long long)active * per_fat) * sector);
	volume->table_bytes = (long long)(per_fat * sector);
	volume->root = (long long)((reserved + fats * per_fat) * sector);
	volume->root_entries = root_entries;
	volume->data = (long long)(data * sector);
	volume->clusters = (unsigned long)clusters;
	if (wide) {
		volume->root_cluster = disk_word(boot + bpb_root_32);
		if (volume->root_cluster < 2 || volume->root_cluster > volume->clusters + 1)
			return 0;
	}
	return 1;
}

static const DriveKind fat_kind = {"FAT volume", fat_list, fat_open_file, fat_read, NULL, 0, fat_runs};

void fat_mount(Drive *drive, const FatVolume *volume)
{
	fat = *volume;
	fat_mounts++;
	drive->kind = &fat_kind;
	drive->root = fat_root_node();
}

void fat_line(Drive *drive, DriveLine *line)
{
	line_start(line);
	if (drive->path != NULL && drive->path[0] != '\0') {
		line_text(line, drive->path);
		line_text(line, ": ");
	}
}

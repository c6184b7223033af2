// SPDX-License-Identifier: ISC
// Floppies whose boot sector carries no BIOS parameter block (formatted by
// DOS before 2.0, or by early PC-98 MS-DOS): their format is known by the
// disk's size and the media byte that begins the FAT, in sector 1. For
// those the boot sector is read as if it held the format's parameters.

#include <string.h>

#include "disk_reader.h"
#include "fat.h"

struct FloppyFormat {
	unsigned short sector, sectors, heads, cylinders;
	unsigned char media, cluster, root_entries_16, fat_sectors;	// root entries / 16
};

static const FloppyFormat formats[] = {
	{1024, 8, 2, 77, 0xFE, 1, 12, 2},	// PC-98 2HD, 1,232 KiB
	{512, 8, 2, 80, 0xFB, 2, 7, 2},		// PC-98 2DD, 640 KiB
	{512, 9, 2, 80, 0xF9, 2, 7, 3},		// 720 KiB
	{512, 15, 2, 80, 0xF9, 1, 14, 7},	// 2HC, 1.2 MB
	{512, 18, 2, 80, 0xF0, 1, 14, 9},	// 1.44 MB
	{512, 8, 2, 40, 0xFF, 2, 7, 1},		// 320 KiB
	{512, 9, 2, 40, 0xFD, 2, 7, 2},		// 360 KiB
	{512, 8, 1, 40, 0xFE, 1, 4, 1},		// 160 KiB
	{512, 9, 1, 40, 0xFC, 1, 4, 2},		// 180 KiB
};

// Puts a 16-bit field into a parameter block.
static void put_half(unsigned char *at, unsigned long value)
{
	at[0] = (unsigned char)value;
	at[1] = (unsigned char)(value >> 8);
}

int disk_boot_sector(Drive *drive, long long offset, unsigned char *boot)
{
	FatVolume volume;

	if (!disk_holds(drive, offset, boot_bytes))
		return 0;
	if (!disk_read(drive, offset, boot, boot_bytes))
		return -1;
	if (offset != 0 || fat_judge(boot, offset, &volume))
		return 1;
	for (size_t i = 0; i < sizeof formats / sizeof formats[0]; i++) {
		const FloppyFormat *format = &formats[i];
		long long size = (long long)format->sector * format->sectors * format->heads * format->cylinders;
		unsigned char first[3];

		// The whole format on the disk, and no more; its FAT's first bytes.
		if (!disk_holds(drive, size - format->sector, format->sector) || disk_holds(drive, size, 1) ||
		    !disk_holds(drive, format->sector, sizeof first))
			continue;
		if (!disk_read(drive, format->sector, first, sizeof first))
			return -1;
		if (first[0] != format->media || first[1] != 0xFF || first[2] != 0xFF)
			continue;
		memset(boot, 0, boot_bytes);
		put_half(boot + 11, format->sector);
		boot[13] = format->cluster;
		put_half(boot + 14, 1);
		boot[16] = 2;
		put_half(boot + 17, format->root_entries_16 * 16UL);
		put_half(boot + 19, (unsigned long)(size / format->sector));
		boot[21] = format->media;
		put_half(boot + 22, format->fat_sectors);
		put_half(boot + 24, format->sectors);
		put_half(boot + 26, format->heads);
		return 1;
	}
	return 1;
}

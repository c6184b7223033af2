// SPDX-License-Identifier: ISC
// Disk images as drives: the container told by its bytes, each of its disks
// in turn, the FAT volumes of each. Of several volumes the drive is the
// first that holds DATA2\QUEST; where none does, the one that reaches
// furthest down it, named in lines with how many there were, so that the
// line for a drive without question files says what was looked at.

#include <string.h>

#include "disk_image.h"
#include "disk_reader.h"
#include "drive_text.h"
#include "fat.h"

// Bounds on what is looked at: a D88 of a thousand tiny disks is no collection.
enum { most_volumes = 64, most_disks = 64 };

static long long offsets[most_volumes];
static int disk_of[most_volumes];	// the disk each volume is on
static char shown[4200];

int disk_image(Drive *drive)
{
	int container = disk_container(drive), selected, count;
	long long offset;

	if (container <= 0)
		return container;
	if (container != container_raw)
		return 1;
	// Any file is a raw disk: one only where a FAT volume is found on it.
	if ((selected = disk_select(drive, container, 1)) <= 0)
		return selected;
	count = disk_volumes(drive, &offset, 1);
	return count < 0 ? -1 : count > 0;
}

// Makes volume n the drive. 0, or -1 after a line.
static int mount(Drive *drive, int container, int n)
{
	unsigned char boot[boot_bytes];
	FatVolume volume;

	if (disk.number != disk_of[n] && disk_select(drive, container, disk_of[n]) <= 0)
		return -1;
	if (disk_boot_sector(drive, offsets[n], boot) <= 0)
		return -1;
	fat_judge(boot, offsets[n], &volume);
	fat_mount(drive, &volume);
	return 0;
}

// The drive's name in lines, with which of its volumes it is.
static void name_volume(Drive *drive, int n, int count)
{
	DriveLine line;
	size_t length = strlen(drive->shown);

	if (drive->shown == shown)
		return;
	line_start(&line);
	line_text(&line, " (volume ");
	line_number(&line, n + 1);
	line_text(&line, " of ");
	line_number(&line, count);
	line_text(&line, ")");
	if (length + line.length >= sizeof shown)
		return;
	memcpy(shown, drive->shown, length);
	memcpy(shown + length, line.text, line.length + 1);
	drive->shown = shown;
}

static void no_volume(Drive *drive, int disks)
{
	DriveLine line;

	if (disks <= 1) {
		drive_damage(drive, "holds no FAT volume");
		return;
	}
	line_start(&line);
	line_text(&line, "none of its ");
	line_number(&line, disks);
	line_text(&line, " disks holds a FAT volume");
	drive_damage(drive, line.text);
}

int disk_open(Drive *drive)
{
	int container = disk_container(drive), count = 0, disks = 0, best = 0, best_depth = -1;

	if (container <= 0) {
		if (container == 0)
			drive_damage(drive, "is too short to be a disk image");
		return -1;
	}
	for (int number = 1; count < most_volumes && number <= most_disks; number++) {
		int selected = disk_select(drive, container, number), found;

		if (selected < 0)
			return -1;
		if (selected == 0)
			break;
		disks = number;
		if ((found = disk_volumes(drive, offsets + count, most_volumes - count)) < 0)
			return -1;
		for (int i = 0; i < found; i++)
			disk_of[count + i] = number;
		count += found;
		if (container != container_d88)
			break;
	}
	if (count == 0) {
		no_volume(drive, disks);
		return -1;
	}
	if (count == 1)
		return mount(drive, container, 0);
	for (int n = 0; n < count; n++) {
		int depth;

		if (mount(drive, container, n) < 0 || (depth = fat_reach(drive)) < 0)
			return -1;
		if (depth == 2)
			return 0;
		if (depth > best_depth) {
			best = n;
			best_depth = depth;
		}
	}
	name_volume(drive, best, count);
	return mount(drive, container, best);
}

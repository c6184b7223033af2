// SPDX-License-Identifier: ISC
// A disk's bytes: a run of the image, or sectors placed by their IDs (D88,
// NFD), read as a drive reads the disk: sector R of head H of cylinder C
// after all those of the tracks before it, in the geometry of its first
// track. A sector that the image lacks is damage when it is read.

#include <string.h>

#include "disk_reader.h"
#include "drive_text.h"

// Room for every floppy format: 2.88 MB disks have 36 sectors a track.
enum { map_cylinders = 96, map_heads = 2, map_sectors = 64 };

// Where each sector's bytes begin, after the disk's base, plus one; 0: none.
static unsigned long map[map_cylinders][map_heads][map_sectors];
static unsigned long map_size;
static long long map_base;
static unsigned long track_sectors, heads;

void sectors_begin(unsigned long size, long long base)
{
	memset(map, 0, sizeof map);
	map_size = size;
	map_base = base;
	track_sectors = 0;
	heads = 0;
}

void sectors_place(unsigned c, unsigned h, unsigned r, unsigned long size, long long at)
{
	if (size != map_size || size == 0 || c >= map_cylinders || h >= map_heads || r < 1 || r > map_sectors ||
	    at < map_base || at - map_base >= 0xFFFFFFFFLL)
		return;
	if (map[c][h][r - 1] == 0)
		map[c][h][r - 1] = (unsigned long)(at - map_base) + 1;
}

int sectors_settle()
{
	while (track_sectors < map_sectors && map[0][0][track_sectors] != 0)
		track_sectors++;
	heads = 1;
	for (int c = 0; c < map_cylinders; c++)
		if (map[c][1][0] != 0)
			heads = 2;
	return track_sectors != 0;
}

// Where the disk's sector n lies, as the map keeps it (0: nowhere).
static unsigned long sector_at(long long n)
{
	long long track = n / (long long)track_sectors, c = track / (long long)heads;

	return c < map_cylinders ? map[c][track % (long long)heads][n % (long long)track_sectors] : 0;
}

// How many of the length bytes at offset the map holds, from the first,
// in sectors that follow one another in the image from *at.
static long long run_from(long long offset, long long length, long long *at)
{
	long long n, end = offset;
	unsigned long first;

	*at = -1;
	if (track_sectors == 0 || offset < 0)
		return 0;
	n = offset / (long long)map_size;
	first = sector_at(n);
	*at = map_base + (long long)first - 1 + offset % (long long)map_size;
	for (unsigned long k = 0; first != 0 && end < offset + length; k++, n++) {
		if (sector_at(n) != first + k * map_size)
			break;
		end = (n + 1) * (long long)map_size;
	}
	return end - offset < length ? end - offset : length;
}

size_t disk_held(Drive *drive, long long offset, size_t length)
{
	long long room = drive->source->size - disk.base - offset, at;

	// Sector by sector: they need not follow one another in the image.
	if (disk.placed)
		for (long long step = room = 0; room < (long long)length; room += step)
			if ((step = run_from(offset + room, (long long)length - room, &at)) == 0)
				break;
	return room <= 0 || offset < 0 ? 0 : room < (long long)length ? (size_t)room : length;
}

int disk_holds(Drive *drive, long long offset, size_t length)
{
	return disk_held(drive, offset, length) == length;
}

int disk_runs(Drive *drive, long long offset, long long length, DriveRunCall each, void *context)
{
	long long at, step = drive->source->size - disk.base - offset;

	if (!disk.placed)
		return step <= 0 || each(context, disk.base + offset, step < length ? step : length) != 0 || step < length;
	for (; length > 0; offset += step, length -= step)
		if ((step = run_from(offset, length, &at)) == 0 || each(context, at, step) != 0)
			return 1;
	return 0;
}

// The line for a sector the disk lacks: its ID as the disk's geometry has it.
static void missing(Drive *drive, long long offset)
{
	DriveLine line;

	disk_line(&line);
	if (track_sectors == 0) {
		line_text(&line, "has no sector C=0 H=0 R=1");
	} else {
		long long n = offset / (long long)map_size, track = n / (long long)track_sectors;

		line_text(&line, "sector C=");
		line_number(&line, track / (long long)heads);
		line_text(&line, " H=");
		line_number(&line, track % (long long)heads);
		line_text(&line, " R=");
		line_number(&line, n % (long long)track_sectors + 1);
		line_text(&line, " is missing");
	}
	drive_damage(drive, line.text);
}

int disk_read(Drive *drive, long long offset, void *buffer, size_t length)
{
	char *to = (char *)buffer;

	if (!disk.placed)
		return read_at(drive, disk.base + offset, buffer, length);
	// Sectors that follow one another in the image too: one read.
	while (length > 0) {
		long long at, step = run_from(offset, (long long)length, &at);

		if (step == 0) {
			missing(drive, offset);
			return 0;
		}
		if (!read_at(drive, at, to, (size_t)step))
			return 0;
		to += step;
		offset += step;
		length -= (size_t)step;
	}
	return 1;
}

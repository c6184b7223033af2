// SPDX-License-Identifier: ISC
// D88 (and D77) disks: a header with the disk's size and a table of its
// tracks' offsets; each track its sectors one after another, each after a
// 16-byte header of its ID (C, H, R, N), its track's sector count and its
// data's size. Writers store a track's sectors in any order (as the disk
// held them, interleaved), so each is placed by its ID.

#include <string.h>

#include "disk_reader.h"
#include "drive_text.h"

enum {
	d88_protect = 0x1A,
	d88_media = 0x1B,
	d88_size = 0x1C,
	d88_tracks = 0x20,
	most_tracks = 164,
	d88_head = d88_tracks + 4 * most_tracks,
	shortest_head = d88_tracks + 4 * 160,	// older writers' table of 160 tracks
	most_sectors = 255,			// a track's, far beyond any format's
};
// A sector's header.
enum { sector_c, sector_h, sector_r, sector_n, sector_count, sector_data_size = 14, sector_head = 16 };

// 2D, 2DD, 2HD, 1D, 1DD.
static const unsigned char media_kinds[] = {0x00, 0x10, 0x20, 0x30, 0x40};

static unsigned char table[d88_head];
// Sector headers, read a window of the track at a time.
static unsigned char window[16384];
static long long window_at;
static size_t window_length;
static DriveLine line;

// The offset of the first track, where the table ends: entries from there
// on are a shorter table's first sector.
static unsigned long first_track(const unsigned char *head, int *tracks)
{
	unsigned long first = 0;

	*tracks = most_tracks;
	for (int t = 0; t < *tracks; t++) {
		unsigned long at = disk_word(head + d88_tracks + 4 * t);

		if (at != 0 && (first == 0 || at < first)) {
			first = at;
			if (first >= d88_tracks && (first - d88_tracks) / 4 < (unsigned long)*tracks)
				*tracks = (int)((first - d88_tracks) / 4);
		}
	}
	return first;
}

int d88_header(const unsigned char *head, long long room, long long *size)
{
	int tracks;
	unsigned long first = first_track(head, &tracks);
	const unsigned char *sector = head + first;

	if ((head[d88_protect] != 0 && head[d88_protect] != 0x10) ||
	    memchr(media_kinds, head[d88_media], sizeof media_kinds) == NULL)
		return 0;
	if (first < shortest_head || first > d88_head || first % 16 != 0 || (long long)first + sector_head > room)
		return 0;
	*size = (long long)disk_word(head + d88_size);
	// Its first sector's header, which follows the table.
	return *size >= (long long)first && sector[sector_n] <= 7 && disk_half(sector + sector_count) != 0 &&
	       disk_half(sector + sector_data_size) <= 128U << 7;
}

// The 16 bytes at at, through the window. 0 after a line.
static int header_at(Drive *drive, long long at, unsigned char *bytes)
{
	if (at < window_at || at + sector_head > window_at + (long long)window_length) {
		long long room = drive->source->size - at;

		window_at = at;
		window_length = room < (long long)sizeof window ? (size_t)room : sizeof window;
		if (!read_at(drive, at, window, window_length)) {
			window_length = 0;
			return 0;
		}
	}
	memcpy(bytes, window + (at - window_at), sector_head);
	return 1;
}

static void outside(Drive *drive, long long end)
{
	line_text(&line, end == drive->source->size ? "outside the file, which ends at byte "
						      : "outside its disk, which ends at byte ");
	line_number(&line, end);
	drive_damage(drive, line.text);
}

// Walks the sectors of track t at at: placing them, or else finding the size
// of sector C0 H0 R1 (*size). 0, or -1 after a line.
static int walk_track(Drive *drive, int t, long long at, long long end, int placing, unsigned long *size)
{
	unsigned char sector[sector_head];
	unsigned long count = 1;

	for (unsigned long n = 0; n < count; n++) {
		unsigned long length = 0;

		if (at + sector_head > end || !header_at(drive, at, sector) ||
		    at + sector_head + (long long)(length = disk_half(sector + sector_data_size)) > end) {
			if (drive->broken || drive->pending)
				return -1;
			disk_line(&line);
			line_text(&line, "track ");
			line_number(&line, t);
			line_text(&line, "'s sectors run ");
			outside(drive, end);
			return -1;
		}
		if (n == 0 && (count = disk_half(sector + sector_count)) > most_sectors) {
			disk_line(&line);
			line_text(&line, "track ");
			line_number(&line, t);
			line_text(&line, " claims ");
			line_number(&line, (long long)count);
			line_text(&line, " sectors");
			drive_damage(drive, line.text);
			return -1;
		}
		if (placing)
			sectors_place(sector[sector_c], sector[sector_h], sector[sector_r], length, at + sector_head);
		else if (sector[sector_c] == 0 && sector[sector_h] == 0 && sector[sector_r] == 1 && *size == 0)
			*size = length;
		at += sector_head + (long long)length;
	}
	return 0;
}

// Every track through walk_track. 0, or -1 after a line.
static int walk_tracks(Drive *drive, long long start, long long end, int placing, unsigned long *size)
{
	int tracks;
	unsigned long first = first_track(table, &tracks);

	for (int t = 0; t < tracks; t++) {
		unsigned long offset = disk_word(table + d88_tracks + 4 * t);
		long long at = start + (long long)offset;

		if (offset == 0)
			continue;	// unformatted
		if (offset < first || at >= end) {
			disk_line(&line);
			line_text(&line, "its track table puts track ");
			line_number(&line, t);
			line_text(&line, " at byte ");
			line_number(&line, at);
			line_text(&line, ", ");
			if (offset < first) {
				line_text(&line, "inside the table");
				drive_damage(drive, line.text);
			} else {
				outside(drive, end);
			}
			return -1;
		}
		if (walk_track(drive, t, at, end, placing, size) < 0)
			return -1;
	}
	return 0;
}

int d88_place(Drive *drive, long long start, long long end)
{
	unsigned long size = 0;

	window_at = 0;
	window_length = 0;
	if (!read_at(drive, start, table, sizeof table))
		return -1;
	// The size of its sector C0 H0 R1, which the FAT's boot sector is: the
	// disk's sectors are read as that size.
	if (walk_tracks(drive, start, end, 0, &size) < 0)
		return -1;
	sectors_begin(size, start);
	return walk_tracks(drive, start, end, 1, &size);
}

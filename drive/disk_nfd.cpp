// SPDX-License-Identifier: ISC
// NFD r0, T98-Next's floppy images: after its signature and a comment, the
// header's size, then a table of 163 tracks of 26 sector IDs (C, H, R, N and
// the controller's flags, 16 bytes each); the sectors' bytes follow the
// header in the table's order. An ID whose C or N is 0xFF is no sector.

#include "disk_reader.h"
#include "drive_text.h"

enum {
	nfd_header_size = 0x110,
	nfd_ids = 0x120,
	nfd_tracks = 163,
	nfd_track_sectors = 26,
	nfd_id = 16,
};
enum { id_c, id_h, id_r, id_n };

static unsigned char ids[nfd_track_sectors * nfd_id];

// Goes over the table: placing each sector, or else finding the size of
// sector C0 H0 R1 (*size). 0, or -1 after a line.
static int walk_ids(Drive *drive, long long data, int placing, unsigned long *size)
{
	for (int t = 0; t < nfd_tracks; t++) {
		if (!read_at(drive, nfd_ids + (long long)t * (long long)sizeof ids, ids, sizeof ids))
			return -1;
		for (int s = 0; s < nfd_track_sectors; s++) {
			const unsigned char *id = ids + s * nfd_id;
			unsigned long length = 128UL << (id[id_n] & 7);

			if (id[id_c] == 0xFF || id[id_n] == 0xFF)
				continue;
			if (id[id_n] > 7) {
				DriveLine line;

				line_start(&line);
				line_text(&line, "its sector table gives track ");
				line_number(&line, t);
				line_text(&line, " a sector of size code ");
				line_number(&line, id[id_n]);
				drive_damage(drive, line.text);
				return -1;
			}
			if (placing)
				sectors_place(id[id_c], id[id_h], id[id_r], length, data);
			else if (id[id_c] == 0 && id[id_h] == 0 && id[id_r] == 1 && *size == 0)
				*size = length;
			data += (long long)length;
		}
	}
	return 0;
}

int nfd_place(Drive *drive)
{
	unsigned char field[4];
	unsigned long size = 0;
	long long data;

	if (!read_at(drive, nfd_header_size, field, sizeof field))
		return -1;
	data = (long long)disk_word(field);
	if (data < nfd_ids + nfd_tracks * (long long)sizeof ids) {
		drive_damage(drive, "its header ends inside its sector table");
		return -1;
	}
	if (walk_ids(drive, data, 0, &size) < 0)
		return -1;
	sectors_begin(size, data);
	return walk_ids(drive, data, 1, &size);
}

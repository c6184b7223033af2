// SPDX-License-Identifier: ISC
// What the ISO 9660 kind's two files share: the fields of a directory
// record, and its name as unpacking gives it (iso9660_names.cpp).

#ifndef PAVEND_ISO9660_NAMES_H
#define PAVEND_ISO9660_NAMES_H

#include "drive.h"

struct DriveLine;

// Which names an image's directories are read with.
enum IsoNaming { iso_plain, iso_joliet, iso_rock_ridge };

// A directory record's fixed fields, at their offsets.
enum {
	record_length = 0,	// the record's bytes; 0: the rest of the sector is unused
	record_attributes = 1,	// sectors of extended attributes before the data
	record_extent = 2,
	record_size = 10,
	record_flags = 25,
	record_unit = 26,	// an interleaved file's unit and gap
	record_gap = 27,
	record_name_length = 32,
	record_name = 33,
	smallest_record = 34,	// one byte of name
};

enum { flag_directory = 0x02, flag_associated = 0x04, flag_more_extents = 0x80 };

// A little-endian 32-bit field (the first half of a both-endian one).
inline unsigned long iso_number(const unsigned char *bytes)
{
	return (unsigned long)bytes[0] | (unsigned long)bytes[1] << 8 |
	       (unsigned long)bytes[2] << 16 | (unsigned long)bytes[3] << 24;
}

// What a record's name and its Rock Ridge entries tell.
struct IsoNames {
	char name[512];		// UTF-8; a Joliet name of 255 bytes takes 510 at most
	size_t name_length;	// 0: the record is passed over ("." or "..", or no name left)
	char target[4096];	// a symbolic link's target as a path: "/etc/passwd", "../QD0.DAT"
	size_t target_length;
	int link;		// an SL entry was there
	int mode_known;		// a PX entry was there, with the file's mode
	unsigned long mode;
	long long child;	// CL: the sector of a directory moved elsewhere, else -1
	int moved;		// RE: a moved directory, listed where CL names it
};

// Starts a line about damage with the path the walk stands at ("DATA2/QUEST: ").
void iso_line(Drive *drive, DriveLine *line);

// Whether the root directory's first record (the "." one) shows Rock Ridge:
// an SP entry (its bytes to skip in every record go to *skip), or Rock
// Ridge entries of their own.
int iso_rock_ridge_root(const unsigned char *record, int *skip);

// The name of a directory record and, with Rock Ridge, its entries. 0, or -1
// after a line (or after a read of a continuation area that failed).
int iso_record_names(Drive *drive, const unsigned char *record, IsoNaming naming, int skip,
		     IsoNames *names);

#endif

// SPDX-License-Identifier: ISC
// Where a file of a plain ISO 9660 image lies: found by the image's own
// directories, so that its bytes can be read straight from the image, as a
// folder's file is. Only what holds is used: an image without Joliet or Rock
// Ridge names (so that libarchive's names are the directories' own), the
// file one extent, inside the image, of the size libarchive gave it; else
// the stream serves.

#include <archive.h>

#include <string.h>
#include <unistd.h>

#include "image_names.h"
#include "image_reader.h"

static const long long sector = 2048;

static unsigned long long both_endian(const unsigned char *bytes)
{
	return (unsigned long long)bytes[0] | (unsigned long long)bytes[1] << 8 |
	       (unsigned long long)bytes[2] << 16 | (unsigned long long)bytes[3] << 24;
}

struct Record {
	long long at;	// of its extent in the image
	long long size;
	int flags;
};

// Looks name up in the directory of record folder. Returns 0 when it is not
// there, or the directory does not read.
static int find_in(const Record *folder, Name name, Record *found)
{
	unsigned char block[sector];
	long long done;

	if (folder->size > 64 * 1024 * 1024)
		return 0;
	for (done = 0; done < folder->size; done += sector) {
		size_t at = 0;

		if (pread(image_fd, block, sizeof block, folder->at + done) != (ssize_t)sizeof block)
			return 0;
		while (at + 33 < sizeof block && block[at] != 0) {
			const unsigned char *record = block + at;
			size_t length = record[0], name_length = record[32];

			if (length < 34 || at + length > sizeof block || 33 + name_length > length)
				return 0;
			size_t shown = name_length;
			const char *own = (const char *)record + 33;

			// "QD0.DAT;1" and "DATA2." as libarchive shows them.
			while (shown > 0 && own[shown - 1] >= '0' && own[shown - 1] <= '9')
				shown--;
			shown = shown > 0 && own[shown - 1] == ';' ? shown - 1 : name_length;
			if (shown > 1 && own[shown - 1] == '.')
				shown--;
			if (shown == name.length && memcmp(own, name.bytes, shown) == 0) {
				found->at = (long long)both_endian(record + 2) * sector;
				found->size = (long long)both_endian(record + 10);
				found->flags = record[25];
				return 1;
			}
			at += length;
		}
	}
	return 0;
}

// Whether the image is a plain one, asked once an image: -1 not known yet.
static int plain = -1;
static Record root;

void forget_iso()
{
	plain = -1;
}

// Whether the image has a primary volume descriptor of 2048-byte blocks and
// no supplementary one, and libarchive reads it without Rock Ridge names.
static int plain_image()
{
	unsigned char descriptor[sector];

	if (plain >= 0)
		return plain;
	plain = 0;
	if (archive_format(reader) != ARCHIVE_FORMAT_ISO9660 ||
	    pread(image_fd, descriptor, sizeof descriptor, 16 * sector) != (ssize_t)sizeof descriptor ||
	    descriptor[0] != 1 || memcmp(descriptor + 1, "CD001", 5) != 0 ||
	    descriptor[128] != 0 || descriptor[129] != 8)
		return 0;
	for (long long at = 17 * sector;; at += sector) {
		unsigned char other[7];

		// Joliet names come from a supplementary descriptor (type 2).
		if (pread(image_fd, other, sizeof other, at) != (ssize_t)sizeof other ||
		    memcmp(other + 1, "CD001", 5) != 0 || other[0] == 2)
			return 0;
		if (other[0] == 255)
			break;
	}
	root.at = (long long)both_endian(descriptor + 156 + 2) * sector;
	root.size = (long long)both_endian(descriptor + 156 + 10);
	root.flags = 2;
	plain = 1;
	return 1;
}

long long iso_extent(const char *path, long long size)
{
	static const int directory = 2, more_extents = 0x80;
	Name names[deepest];
	size_t count = split_entry_path(path, names, deepest, 1), i;
	Record record;

	if (count == 0 || count > deepest || !plain_image())
		return -1;
	record = root;
	for (i = 0; i < count; i++)
		if (!(record.flags & directory) || !find_in(&record, names[i], &record))
			return -1;
	if ((record.flags & (directory | more_extents)) || record.size != size ||
	    record.at > image_size || record.size > image_size - record.at)
		return -1;
	return record.at;
}

// SPDX-License-Identifier: ISC
// ISO 9660 images as drives: the volume descriptors, the directories a few
// sectors at a time, a file's bytes straight from its extent.
//
// A folder's node is (its sector << 32) | its size, as its parent's record
// gives them, so that a directory met twice has one node; a file's or a
// link's is the byte offset of its record. A file's extent (its byte
// offset) is kept in place[0], its record's in place[1], whether it is
// interleaved in place[2]. A file in several extents (flag 0x80) is joined
// when its parts follow one another in the image, as writers lay them out;
// parts that do not are damage.

#include <errno.h>
#include <string.h>

#include "drive_spelling.h"
#include "drive_text.h"
#include "iso9660.h"
#include "iso9660_names.h"

static const long long sector_size = 2048;
// The boot code's sectors, before the first volume descriptor.
static const long long system_area = 16 * sector_size;
static const int most_descriptors = 64;
// A directory of 131,100 records is 5 MiB; 64 MiB is no real one.
static const long long largest_directory = 64LL << 20;
// Where a volume descriptor keeps its block size and its root's record.
enum { descriptor_block_size = 128, descriptor_escapes = 88, descriptor_root = 156 };

static IsoNaming naming;
static int rock_ridge_skip;	// bytes before a record's Rock Ridge entries

// Directory sectors as read, several at a time; volume descriptors too.
static unsigned char sectors[16 * 2048];
static IsoNames names;
static DriveLine line;

// The parts of a file in several extents, while they are read.
struct Parts {
	int pending;
	long long first;	// the first part's byte offset
	long long size;		// of the parts so far
	long long next;		// where the next part must begin
	unsigned char name[256];
	size_t name_length;
};
static Parts parts;

static long long extent_of(const unsigned char *record)
{
	return ((long long)iso_number(record + record_extent) + record[record_attributes]) *
	       sector_size;
}

void iso_line(Drive *drive, DriveLine *to)
{
	line_start(to);
	if (drive->path != NULL && drive->path[0] != '\0') {
		line_text(to, drive->path);
		line_text(to, ": ");
	}
}

// Whether a directory lies inside the image and is of a size to read.
static int directory_fits(Drive *drive, long long at, long long size)
{
	long long end = drive->source->size;

	if (at >= system_area && at + size <= end && size <= largest_directory)
		return 1;
	iso_line(drive, &line);
	if (at < system_area) {
		line_text(&line, "a directory begins at sector ");
		line_number(&line, at / sector_size);
		line_text(&line, ", in the system area before sector 16");
	} else if (at + size > end) {
		line_text(&line, "a directory of ");
		line_number(&line, size);
		line_text(&line, " bytes at byte ");
		line_number(&line, at);
		line_text(&line, " runs past the image's end: the image ends at byte ");
		line_number(&line, end);
	} else {
		line_text(&line, "a directory of ");
		line_number(&line, size);
		line_text(&line, " bytes is larger than 64 MiB");
	}
	drive_damage(drive, line.text);
	return 0;
}

static unsigned long long folder_node(long long at, long long size)
{
	unsigned long long sector = (unsigned long long)at / sector_size;

	// Past any image, and listed as such, even when it does not fit 32 bits.
	if (sector > 0xffffffffULL)
		sector = 0xffffffffULL;
	return sector << 32 | (unsigned long long)size;
}

// The sector and size of the directory that a CL entry moved elsewhere, as
// its own "." record gives them.
static int moved_folder(Drive *drive, long long sector, unsigned long long *node)
{
	unsigned char dot[smallest_record];

	if (!directory_fits(drive, sector * sector_size, sizeof dot) ||
	    !read_at(drive, sector * sector_size, dot, sizeof dot))
		return -1;
	*node = folder_node(sector * sector_size, (long long)iso_number(dot + record_size));
	return 0;
}

static DriveEntryKind kind_of(int directory)
{
	static const unsigned long type = 0170000, link = 0120000, folder = 0040000,
				   regular = 0100000;
	unsigned long mode = names.mode & type;

	if (!names.mode_known)
		return names.link ? entry_link : directory ? entry_folder : entry_file;
	if (mode == link)
		return names.link ? entry_link : entry_other;
	if (mode == folder)
		return directory ? entry_folder : entry_other;
	if (mode == regular)
		return directory ? entry_other : entry_file;
	return entry_other;
}

// Takes a part of a file in several extents. 1 when the record is the last
// part, its extent and size then the whole file's; 0 for a part before it;
// -1 after a line.
static int take_part(Drive *drive, const unsigned char *record, long long *at, long long *size)
{
	const unsigned char *name = record + record_name;
	size_t name_length = record[record_name_length];
	int more = record[record_flags] & flag_more_extents;

	if (!parts.pending) {
		parts.pending = 1;
		parts.first = parts.next = *at;
		parts.size = 0;
		memcpy(parts.name, name, name_length);
		parts.name_length = name_length;
	}
	if (name_length != parts.name_length || memcmp(name, parts.name, name_length) != 0 ||
	    (record[record_flags] & flag_directory) || (more && *size % sector_size != 0) ||
	    (*at != parts.next && *size != 0)) {
		iso_line(drive, &line);
		line_text(&line, "a file's extents do not follow one another in the image");
		drive_damage(drive, line.text);
		return -1;
	}
	parts.size += *size;
	parts.next += *size;
	if (more)
		return 0;
	parts.pending = 0;
	*at = parts.first;
	*size = parts.size;
	return 1;
}

// Gives one record to each. 0 to go on, 1 when each stopped, -1 after a line.
static int take_record(Drive *drive, const unsigned char *record, long long place,
		       const char *wanted, size_t length, DriveEntryCall each, void *context)
{
	int flags = record[record_flags], directory = flags & flag_directory;
	long long at = extent_of(record), size = (long long)iso_number(record + record_size);
	DriveEntry entry;

	if (record[record_name_length] == 1 && record[record_name] <= 1)
		return 0;	// "." and ".."
	// Associated files are a Macintosh file's resource fork, say; Linux
	// and libarchive pass them over too. Hidden ones they list.
	if (flags & flag_associated)
		return 0;
	if ((flags & flag_more_extents) || parts.pending) {
		int last = take_part(drive, record, &at, &size);

		if (last <= 0)
			return last;
	}
	if (iso_record_names(drive, record, naming, rock_ridge_skip, &names) < 0)
		return -1;
	if (names.name_length == 0 || names.moved)
		return 0;
	if (wanted != NULL &&
	    (names.name_length != length || !same_ignoring_case(names.name, wanted, length)))
		return 0;
	memset(&entry, 0, sizeof entry);
	entry.name = names.name;
	entry.name_length = names.name_length;
	entry.kind = kind_of(directory);
	entry.size = size;
	entry.place[0] = at;
	entry.place[1] = place;
	// An interleaved file's sectors are not one run: open refuses it.
	entry.place[2] = record[record_unit] | record[record_gap];
	if (names.child >= 0) {
		entry.kind = entry_folder;
		if (moved_folder(drive, names.child, &entry.node) < 0)
			return -1;
	} else if (entry.kind == entry_folder) {
		entry.node = folder_node(at, size);
	} else {
		// A file or a link: its record, which no other entry shares.
		entry.node = (unsigned long long)place;
		if (entry.kind == entry_link) {
			entry.target = names.target;
			entry.target_length = names.target_length;
		}
	}
	return each(context, &entry) != 0;
}

// The records of one sector (length bytes of it, at byte place of the image).
static int take_sector(Drive *drive, const unsigned char *bytes, size_t length, long long place,
		       const char *wanted, size_t wanted_length, DriveEntryCall each, void *context)
{
	size_t at;

	// A record never crosses a sector; a length byte of 0 ends the sector's.
	for (at = 0; at < length && bytes[at] != 0; at += bytes[at]) {
		const unsigned char *record = bytes + at;
		int done;

		if (record[record_length] < smallest_record || at + record[record_length] > length ||
		    record_name + record[record_name_length] > record[record_length]) {
			iso_line(drive, &line);
			line_text(&line, "a directory record of ");
			line_number(&line, record[record_length]);
			line_text(&line, " bytes at byte ");
			line_number(&line, place + (long long)at);
			line_text(&line, " cannot be");
			drive_damage(drive, line.text);
			return -1;
		}
		done = take_record(drive, record, place + (long long)at, wanted, wanted_length, each,
				   context);
		if (done != 0)
			return done;
	}
	return 0;
}

static int iso_list(Drive *drive, unsigned long long folder, const char *wanted, size_t length,
		    DriveEntryCall each, void *context)
{
	long long at = (long long)(folder >> 32) * sector_size, size = (long long)(folder & 0xffffffff);
	long long done;

	if (!directory_fits(drive, at, size))
		return -1;
	parts.pending = 0;
	for (done = 0; done < size; done += (long long)sizeof sectors) {
		size_t held = size - done < (long long)sizeof sectors ? (size_t)(size - done) : sizeof sectors;
		size_t start;

		drive->source->span_end = at + size;
		int read = read_at(drive, at + done, sectors, held);

		drive->source->span_end = 0;
		if (!read)
			return -1;
		for (start = 0; start < held; start += sector_size) {
			size_t piece = held - start < sector_size ? held - start : sector_size;
			int stop = take_sector(drive, sectors + start, piece, at + done + (long long)start,
					       wanted, length, each, context);

			if (stop != 0)
				return stop < 0 ? -1 : 0;
		}
	}
	if (parts.pending) {
		iso_line(drive, &line);
		line_text(&line, "the directory ends inside a file's extents");
		drive_damage(drive, line.text);
		return -1;
	}
	return 0;
}

static int iso_open_file(Drive *drive, DriveFile *file)
{
	long long at = file->entry.place[0], end = drive->source->size;

	file->stored_at = at;
	file->stored_length = file->entry.size;
	// A file that the image ends inside gives what it has, then fails.
	if (file->entry.size == 0 || (file->entry.place[2] == 0 && at >= system_area && at < end))
		return 0;
	iso_line(drive, &line);
	if (file->entry.place[2] != 0) {
		line_text(&line, "its sectors are interleaved, which is not read here");
	} else if (at < system_area) {
		line_text(&line, "its bytes begin at sector ");
		line_number(&line, at / sector_size);
		line_text(&line, ", in the system area before sector 16");
	} else {
		line_text(&line, "its bytes begin at byte ");
		line_number(&line, at);
		line_text(&line, ", past the image's end: the image ends at byte ");
		line_number(&line, end);
	}
	drive_damage(drive, line.text);
	return -1;
}

// Reads straight into the lister's buffer, as much as it asks at a time.
static size_t iso_read(Drive *drive, DriveFile *file, char *buffer, size_t size)
{
	long long left = file->entry.size - file->at;
	long long at = file->entry.place[0] + file->at, inside = drive->source->size - at;
	size_t got = 0;

	if ((long long)size > left)
		size = (size_t)left;
	// The bytes before the image's end first, so that a file it cuts short
	// gives them; the read past the end then has its line from read_at.
	if (inside > 0 && (long long)size > inside) {
		if (!read_at(drive, at, buffer, (size_t)inside))
			goto failed;
		got = (size_t)inside;
	}
	if (got < size && !read_at(drive, at + (long long)got, buffer + got, size - got))
		goto failed;
	file->at += (long long)size;
	return size;
failed:
	// read_at has told why; the lister tells which file it cut short.
	file->at += (long long)got;
	file->error = EIO;
	return got;
}

static const DriveKind iso_kind = {
	"ISO 9660 image", iso_list, iso_open_file, iso_read, NULL, 0, NULL,
};

int iso_image(Drive *drive)
{
	unsigned char identifier[6];

	if (drive->source->size < system_area + (long long)sizeof identifier)
		return 0;
	if (!read_at(drive, system_area, identifier, sizeof identifier))
		return -1;
	return memcmp(identifier + 1, "CD001", 5) == 0;
}

// The root directory's node from a volume descriptor, after checking what
// the directories are read by. 0, or -1 after a line.
static int take_root(Drive *drive, const unsigned char *descriptor, const char *which,
		     unsigned long long *root)
{
	const unsigned char *record = descriptor + descriptor_root;
	unsigned block = descriptor[descriptor_block_size] |
			 (unsigned)descriptor[descriptor_block_size + 1] << 8;

	if (block == sector_size && record[record_length] == smallest_record &&
	    record[record_name_length] == 1) {
		*root = folder_node(extent_of(record), (long long)iso_number(record + record_size));
		return 0;
	}
	line_start(&line);
	line_text(&line, "the ");
	line_text(&line, which);
	if (block != sector_size) {
		line_text(&line, " volume descriptor gives a logical block size of ");
		line_number(&line, block);
		line_text(&line, ", not 2048");
	} else {
		line_text(&line, " volume descriptor's root directory record is damaged");
	}
	drive_damage(drive, line.text);
	return -1;
}

static int joliet(const unsigned char *descriptor)
{
	const unsigned char *escapes = descriptor + descriptor_escapes;

	return escapes[0] == '%' && escapes[1] == '/' &&
	       (escapes[2] == '@' || escapes[2] == 'C' || escapes[2] == 'E');
}

// Whether the primary root's "." record shows Rock Ridge names.
static int rock_ridge_root(Drive *drive, unsigned long long root, int *found)
{
	long long at = (long long)(root >> 32) * sector_size, size = (long long)(root & 0xffffffff);
	size_t held = size < sector_size ? (size_t)size : sector_size;

	*found = 0;
	if (!directory_fits(drive, at, size) || !read_at(drive, at, sectors, held))
		return -1;
	// A damaged "." record is the listing's to report.
	if (held >= smallest_record && sectors[record_length] >= smallest_record &&
	    sectors[record_length] <= held)
		*found = iso_rock_ridge_root(sectors, &rock_ridge_skip);
	return 0;
}

int iso_open(Drive *drive)
{
	unsigned long long primary = 0, supplementary = 0;
	int have_primary = 0, have_joliet = 0, rock_ridge, n;

	parts.pending = 0;
	rock_ridge_skip = 0;
	for (n = 0; n < most_descriptors; n++) {
		const unsigned char *descriptor = sectors;

		if (!read_at(drive, system_area + n * sector_size, sectors, sector_size))
			return -1;
		// A run of descriptors ends at its terminator; one without it, at
		// the first sector that is no descriptor.
		if (memcmp(descriptor + 1, "CD001", 5) != 0 || descriptor[0] == 255)
			break;
		if (descriptor[0] == 1 && !have_primary) {
			if (take_root(drive, descriptor, "primary", &primary) < 0)
				return -1;
			have_primary = 1;
		} else if (descriptor[0] == 2 && !have_joliet && joliet(descriptor)) {
			if (take_root(drive, descriptor, "Joliet", &supplementary) < 0)
				return -1;
			have_joliet = 1;
		}
	}
	if (!have_primary) {
		drive_damage(drive, "no primary volume descriptor");
		return -1;
	}
	if (rock_ridge_root(drive, primary, &rock_ridge) < 0)
		return -1;
	naming = rock_ridge ? iso_rock_ridge : have_joliet ? iso_joliet : iso_plain;
	drive->kind = &iso_kind;
	drive->root = naming == iso_joliet ? supplementary : primary;
	return 0;
}

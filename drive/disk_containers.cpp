// SPDX-License-Identifier: ISC
// The containers a disk comes in, told by their first bytes: T98-Next's NHD
// and NFD by their signatures, Anex86's FDI and HDI by a header whose
// geometry accounts for its data, D88 by its header and first track, and
// anything else as a raw disk. Each then gives its disks: one, or for a D88
// as many as follow one another in the file.

#include <string.h>

#include "disk_reader.h"
#include "drive_text.h"

Disk disk;

enum { d88_head = 0x2B0, sector_head = 16, head_read = d88_head + sector_head };

// A field of a header: where, and how many bytes (2 or 4).
struct HeaderField {
	unsigned short at;
	unsigned char bytes;
};

// Where a header keeps its disk's layout.
struct HeaderLayout {
	int container;
	HeaderField header_size, sector_size, sectors, heads, cylinders;
};

static const HeaderLayout layouts[] = {
	// Anex86: 32-bit fields after a zero one and the drive type; the data's
	// size at byte 12.
	{container_anex86, {8, 4}, {16, 4}, {20, 4}, {24, 4}, {28, 4}},
	// T98-Next: after its signature and a 256-byte comment.
	{container_nhd, {0x110, 4}, {0x11C, 2}, {0x11A, 2}, {0x118, 2}, {0x114, 4}},
};
enum { anex86_data_size = 12 };

static const struct {
	char signature[16];
	int container;
} signatures[] = {
	{"T98HDDIMAGE.R0", container_nhd},
	{"T98FDDIMAGE.R0", container_nfd},
	{"T98FDDIMAGE.R1", container_nfd_r1},
};

static unsigned char head[head_read];

// The first bytes of a header at at, as many as the image holds, the rest
// zeros. 0 after a line.
static int read_head(Drive *drive, long long at, unsigned char *bytes)
{
	long long room = drive->source->size - at;
	size_t length = room < (long long)sizeof head ? (size_t)room : sizeof head;

	memset(bytes, 0, sizeof head);
	return read_at(drive, at, bytes, length);
}

static unsigned long field(const unsigned char *bytes, HeaderField at)
{
	return at.bytes == 2 ? disk_half(bytes + at.at) : disk_word(bytes + at.at);
}

// The layout a header gives, where it makes sense: 1 with the disk's fields
// set (its run's bytes from the geometry), else 0.
static int take_layout(const unsigned char *bytes, const HeaderLayout *layout)
{
	unsigned long size = field(bytes, layout->sector_size), sectors = field(bytes, layout->sectors);
	unsigned long heads = field(bytes, layout->heads), cylinders = field(bytes, layout->cylinders);
	unsigned long header = field(bytes, layout->header_size);

	if (size < 128 || size > 4096 || (size & (size - 1)) != 0 || sectors == 0 || sectors > 255 ||
	    heads == 0 || heads > 255 || cylinders == 0 || cylinders > 65535 || header < 32 ||
	    header > (1UL << 20))
		return 0;
	disk.base = (long long)header;
	disk.size = (long long)size * (long long)sectors * (long long)heads * (long long)cylinders;
	disk.sector_size = size;
	disk.sectors = sectors;
	disk.heads = heads;
	return 1;
}

// An Anex86 header: a zero field first, and a geometry that makes up its
// data's size (or the rest of the file, as some writers round it).
static int anex86(long long image_size)
{
	unsigned long data = disk_word(head + anex86_data_size);

	if (disk_word(head) != 0 || data == 0 || !take_layout(head, &layouts[0]))
		return 0;
	return disk.size == (long long)data ||
	       (disk.base + (long long)data == image_size && (long long)data <= disk.size);
}

int disk_container(Drive *drive)
{
	long long size = drive->source->size, disk_size;

	// No disk's first sector is shorter.
	if (size < 512)
		return 0;
	if (!read_head(drive, 0, head))
		return -1;
	// Each signature with its NUL.
	for (size_t i = 0; i < sizeof signatures / sizeof signatures[0]; i++)
		if (memcmp(head, signatures[i].signature, strlen(signatures[i].signature) + 1) == 0)
			return signatures[i].container;
	if (anex86(size))
		return container_anex86;
	if (d88_header(head, size, &disk_size))
		return container_d88;
	return container_raw;
}

void disk_line(DriveLine *line)
{
	line_start(line);
	if (disk.several) {
		line_text(line, "disk ");
		line_number(line, disk.number);
		line_text(line, ": ");
	}
}

static void header_damage(Drive *drive, const char *what)
{
	DriveLine line;

	line_start(&line);
	line_text(&line, "its header gives ");
	line_text(&line, what);
	drive_damage(drive, line.text);
}

// A disk with a header before its run of sectors.
static int select_run(Drive *drive, int container)
{
	const HeaderLayout *layout = &layouts[container == container_nhd];

	if (!take_layout(head, layout)) {
		header_damage(drive, "a geometry that is no disk's");
		return -1;
	}
	if (container == container_anex86 && (long long)disk_word(head + anex86_data_size) < disk.size)
		disk.size = (long long)disk_word(head + anex86_data_size);
	return 1;
}

// The D88 disk of that number: each begins where the one before it ends.
static int select_d88(Drive *drive, int number)
{
	long long start = 0, size = 0, file = drive->source->size, next_size;
	unsigned char next[head_read];

	for (int n = 1;; n++) {
		if (start + d88_head > file)
			return 0;
		if (!read_head(drive, start, head))
			return -1;
		if (!d88_header(head, file - start, &size))
			return 0;
		if (n == number)
			break;
		start += size;
	}
	disk.base = start;
	disk.size = size;
	disk.placed = 1;
	// Lines name the disk where another follows it, or one came before.
	disk.several = number > 1;
	if (!disk.several && start + size + d88_head <= file) {
		if (!read_head(drive, start + size, next))
			return -1;
		disk.several = d88_header(next, file - start - size, &next_size);
	}
	if (d88_place(drive, start, start + size < file ? start + size : file) < 0)
		return -1;
	sectors_settle();
	return 1;
}

int disk_select(Drive *drive, int container, int number)
{
	memset(&disk, 0, sizeof disk);
	disk.container = container;
	disk.number = number;
	if (container == container_d88)
		return select_d88(drive, number);
	if (number != 1)
		return 0;
	if (!read_head(drive, 0, head))
		return -1;
	switch (container) {
	case container_raw:
		disk.size = drive->source->size;
		return 1;
	case container_anex86:
	case container_nhd:
		return select_run(drive, container);
	case container_nfd:
		disk.placed = 1;
		if (nfd_place(drive) < 0)
			return -1;
		sectors_settle();
		return 1;
	default:
		drive_damage(drive, "is an NFD r1 image, which is not read here");
		return -1;
	}
}

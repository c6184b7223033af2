// SPDX-License-Identifier: ISC
// What the disk image kind's files share: the container (disk_containers.cpp)
// and the disk chosen in it, whose bytes are a run of the image (raw, FDI,
// HDI, NHD) or sectors placed by their IDs (D88, NFD: disk_sectors.cpp); the
// volumes found on a disk (disk_volumes.cpp). The FAT file system over a
// volume is fat.h's.

#ifndef PAVEND_DISK_READER_H
#define PAVEND_DISK_READER_H

#include "drive.h"

enum DiskContainer {
	container_raw = 1,
	container_anex86,	// FDI and HDI: one header for floppies and hard disks
	container_nhd,
	container_d88,
	container_nfd,
	container_nfd_r1,	// known, and not read here
};

// The disk being read.
struct Disk {
	int container;
	int number;			// of the disks in the file, from 1 (D88s hold several)
	long long base;			// a run's first byte in the image
	long long size;			// its bytes, as its header gives them (raw: the image's)
	unsigned long sector_size;	// its own, where its header tells; else 0 (raw)
	unsigned long heads;		// its geometry where its header tells, else 0
	unsigned long sectors;		// a track's
	int placed;			// sectors placed by their IDs, read through the map
	int several;			// one of several disks in the file: lines name it
};

extern Disk disk;

// A little-endian field of 16 or 32 bits.
inline unsigned long disk_half(const unsigned char *bytes)
{
	return (unsigned long)bytes[0] | (unsigned long)bytes[1] << 8;
}

inline unsigned long disk_word(const unsigned char *bytes)
{
	return disk_half(bytes) | disk_half(bytes + 2) << 16;
}

// disk_containers.cpp: the container its first bytes show, 0 for none (an
// image too short to be a disk), -1 after a line.
int disk_container(Drive *drive);

// Makes disk the image's disk of that number: its run, or its sectors placed
// (d88_place, nfd_place). 1; 0 when the image holds no disk of that number;
// -1 after a line.
int disk_select(Drive *drive, int container, int number);

// disk_d88.cpp: whether the 0x2B0 bytes at head begin a D88 disk, and the
// size of the disk they begin; places its sectors (start: where it begins in
// the image, end: where its tracks must end). 0, or -1 after a line.
int d88_header(const unsigned char *head, long long room, long long *size);
int d88_place(Drive *drive, long long start, long long end);

// disk_nfd.cpp: places the sectors of the NFD r0 image. 0, or -1 after a line.
int nfd_place(Drive *drive);

// disk_sectors.cpp: the map of sectors placed by their IDs. sectors_begin
// empties it for sectors of size bytes, of a disk that begins at byte base;
// sectors_place puts the sector of ID c/h/r at byte at of the image (one of
// another size, or outside the map, is passed over; the first of an ID
// counts); sectors_settle takes the geometry from the first track, and
// gives 0 when there is no sector C0 H0 R1.
void sectors_begin(unsigned long size, long long base);
void sectors_place(unsigned c, unsigned h, unsigned r, unsigned long size, long long at);
int sectors_settle();

// Whether the disk holds length bytes at offset, so that they can be read
// without a line (a volume looked for).
int disk_holds(Drive *drive, long long offset, size_t length);

// How many of the length bytes at offset the disk holds, from the first.
size_t disk_held(Drive *drive, long long offset, size_t length);

// Gives each run of the image that the length bytes at offset of the disk
// lie in, in their order, to each: 0 when they are all given; 1 when each
// stopped, or where disk_read would fail (a sector missing, the image's
// end), the runs before it given.
int disk_runs(Drive *drive, long long offset, long long length, DriveRunCall each, void *context);

// Reads length bytes at offset of the disk: 1, or 0 after a line (the image
// ends before them, a sector is missing) or while they are pending.
int disk_read(Drive *drive, long long offset, void *buffer, size_t length);

// disk_formats.cpp: the first boot_bytes of the boot sector at offset, into
// boot; for a floppy's whose sector holds no parameters, those of its
// format, known by its size and media byte. 1; 0 when the disk does not
// hold them; -1 after a line.
int disk_boot_sector(Drive *drive, long long offset, unsigned char *boot);

// disk_volumes.cpp: the byte offsets on the disk of its FAT volumes, at most
// room, in the order they are tried: one at its start, else the PC-98
// partition table's, then the MBR's and its extended chain's. How many, or
// -1 after a line.
int disk_volumes(Drive *drive, long long *offsets, int room);

// Starts a line about the disk: "disk 2: " where the file holds several.
struct DriveLine;
void disk_line(DriveLine *line);

#endif

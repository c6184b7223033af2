// SPDX-License-Identifier: ISC
// What the zip kind's files share: where the central directory lies
// (zip.cpp), its entries read a piece at a time (zip_directory.cpp), the
// folders in their names (zip_folder.cpp), an entry's local header and bytes
// (zip_local.cpp), and a file or a link's target read whole (zip_entry.cpp).

#ifndef PAVEND_ZIP_READER_H
#define PAVEND_ZIP_READER_H

#include "drive.h"

struct DriveLine;

// The archive open now, its offsets in the image: a self-extracting one
// carries a program before it, and every offset it records is shift short.
struct ZipArchive {
	long long shift;
	long long directory;		// the central directory's first byte
	long long directory_end;
	long long entries;		// as its end record counts them
	int wide_count;			// from a zip64 end record, not 16 bits wide
	unsigned long opened;		// which archive this is of the run, for what is kept of it
};

extern ZipArchive zip;

// One entry of the central directory, its offsets in the image.
struct ZipEntry {
	long long at;			// its central header
	long long next;			// the next one's
	const char *name;		// in the directory's buffer, until the next entry is read
	size_t name_length;
	unsigned flags;
	unsigned method;
	unsigned system;		// the system that made it (3: Unix)
	unsigned long attributes;	// external: the Unix mode in its top 16 bits
	unsigned long crc;
	long long compressed;
	long long size;
	long long local;		// its local header
};

enum { zip_encrypted = 0x0001, zip_descriptor = 0x0008 };
enum { zip_stored = 0, zip_deflated = 8 };

inline unsigned zip_half(const unsigned char *bytes)
{
	return (unsigned)bytes[0] | (unsigned)bytes[1] << 8;
}

inline unsigned long zip_word(const unsigned char *bytes)
{
	return (unsigned long)zip_half(bytes) | (unsigned long)zip_half(bytes + 2) << 16;
}

inline unsigned long long zip_wide(const unsigned char *bytes)
{
	return (unsigned long long)zip_word(bytes) | (unsigned long long)zip_word(bytes + 4) << 32;
}

// The entry whose central header is at at: 1, or 0 after a line (the
// directory is damaged there, or could not be read).
int zip_entry_at(Drive *drive, long long at, ZipEntry *entry);

// The 64-bit sizes and offset of a zip64 extra field, among the extra
// fields at extra (length bytes), for each value that is saturated.
void zip64_values(const unsigned char *extra, size_t length, long long *size, long long *compressed,
		  long long *local);

// Where an entry's bytes are, as the central directory gives them.
struct ZipBytes {
	long long local;	// its local header
	long long data;		// after the local header, once it is read
	long long compressed;
	long long size;
	unsigned long crc;
	unsigned method;
	unsigned flags;
};

// zip_local.cpp: "DATA2/QUEST/QD0.DAT: what", after the image's name; once
// a run where the fault would repeat for every file (an archive encrypted
// whole, or in a method not read here).
void zip_report_entry(Drive *drive, const DriveLine *path, const char *what, int once);

// Reads the local header of the entry at path: bytes->data is then where
// its bytes begin. 0, or -1 after a line or after a read that failed (which
// left the drive broken, or pending).
int zip_local_header(Drive *drive, ZipBytes *bytes, const DriveLine *path);

// Up to length bytes of the entry from position into to; fewer at the end
// of a deflate stream, or at a failure, which sets *error: -1 when its line
// is out already or the bytes are still to come, else an errno (EINVAL: the
// deflated bytes do not inflate).
size_t zip_take(Drive *drive, const ZipBytes *bytes, long long position, char *to, size_t length, int *error);

// zip_folder.cpp: the kind's list.
int zip_list(Drive *drive, unsigned long long folder, const char *wanted, size_t length,
	     DriveEntryCall each, void *context);

// zip_entry.cpp: the kind's open, read and close.
int zip_open_file(Drive *drive, DriveFile *file);
size_t zip_read(Drive *drive, DriveFile *file, char *buffer, size_t size);
void zip_close(Drive *drive, DriveFile *file);

// A link's target: the bytes of entry, which link names (its path in the
// drive, for lines). 1 with *length bytes at target, 0 when it names nothing
// (longer than room, damaged: a line), -1 when it could not be read.
int zip_link_target(Drive *drive, const ZipEntry *entry, const DriveLine *link, char *target,
		    size_t room, size_t *length);

#endif

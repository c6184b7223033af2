// SPDX-License-Identifier: ISC
// What the files of the image module share: the image open now as a drive,
// and for the archives that libarchive reads, its one reader over the image,
// the index of its paths and the bytes of one entry. One image is read at a
// time, one question file at a time.

#ifndef PAVEND_IMAGE_READER_H
#define PAVEND_IMAGE_READER_H

#include <stdio.h>

#include "drive.h"
#include "image_module.h"

struct archive;
struct archive_entry;

// image_module.cpp: the image, and the drive over it.
extern Drive image_drive;
extern int image_fd;
extern long long image_size;

// One line about the image, once a run (image_drive.broken is set where
// nothing more can be read).
void report_image(const char *why);

// image_archive.cpp: the reader over the image, at entry reader_entry of
// its pass (-1 before the first).
extern struct archive *reader;
extern long long reader_entry;
extern int reader_stuck;	// it failed, and must start again from the top

// A fresh reader at the top of the image. Returns 0 after reporting why not.
int start_reader();
// Moves the reader to the next entry. Returns 0 at the end, or after a
// failure that it has reported; *entry is then NULL.
int next_entry(struct archive_entry **entry);
// The entry's path as the archive gives it, or NULL.
const char *entry_path(struct archive_entry *entry);
// After a whole pass: a pass that found nothing gets its line.
void check_whole_pass(long long entries);
void forget_reader();

// image_memory.cpp: the bound on what libarchive and its decoders allocate.
// Whether a request was refused since the last reset.
int image_memory_refused();
void image_memory_reset();
// The line for a failure, in place of libarchive's own text when the
// failure came from a refused allocation.
const char *image_failure(const char *why);

// The entry that holds a file's bytes, as the index keeps it.
struct FoundFile {
	long long number;	// in a pass, from 0
	long long size;
	const char *path;	// its names joined by '/', not NUL-ended
	size_t path_length;
};
// image_index.cpp: drops the index, for another image.
void forget_index();

// image_cache.cpp: the bytes of small files kept from the index pass over a
// compressed archive. cache_entry keeps the entry the reader stands at, when
// it is kept at all (1); cached_entry gives its bytes, or NULL.
int cache_entry(struct archive_entry *entry);
const char *cached_entry(long long number, size_t *size);
void forget_cache();

// image_stream.cpp: the bytes of the file found. entry_open moves the
// reader to it: 0, or -1 after a line. entry_take gives its next bytes, and
// at a failure its errno and libarchive's words on it.
int entry_open(const FoundFile *found);
size_t entry_take(char *to, size_t size, int *error, const char **cause);
void forget_stream();

// archive_drive.cpp: the archive as a drive, its index made ready for the
// names of dos_path. 0, or -1 after a line.
int archive_open(Drive *drive, const char *dos_path);

// drive_stream.cpp: a stdio stream over the file opened, which the lister
// reads through read_drive_stream, and whose close is drive_close.
FILE *open_drive_stream(Drive *drive, DriveFile *file);
int read_drive_stream(FILE *stream, char *buffer, size_t size, int *error, size_t *got);

// image_source.cpp: the image's bytes by pread, and inflated by zlib.
void image_source(ByteSource *source, int fd, long long size);

#endif

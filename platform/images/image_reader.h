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
// libarchive's warning on the header of the entry that next_entry gave, as
// a number for warning_text; 0 for none.
extern int reader_warning;

// A fresh reader at the top of the image. Returns 0 after reporting why not.
int start_reader();
// Whether an entry can be read from its own headers on (a plain tar or
// cpio): start_reader_at then takes the reader there, so that entry number,
// whose headers begin at byte at, is the next. 0 after reporting why not.
int reader_seeks();
int start_reader_at(long long at, long long number);
// Whether the image is a gzip stream that the module inflates: a reader
// that begins at an entry inflates from the last point kept before it.
int reader_inflates();
// Moves the reader to the next entry. Returns 0 at the end, or after a
// failure that it has reported; *entry is then NULL.
int next_entry(struct archive_entry **entry);
// The entry's path as the archive gives it, or NULL.
const char *entry_path(struct archive_entry *entry);
// Where the headers of the entry the reader stands at begin.
long long entry_headers_at();
const char *warning_text(int warning);
// After a whole pass: a pass that found nothing gets its line.
void check_whole_pass(long long entries);
void forget_reader();

// image_memory.cpp: the bound on what libarchive and its decoders allocate,
// and the cache with them. Whether a request was refused since the last reset.
int image_memory_refused();
void image_memory_reset();
// Whether bytes more for the cache stay within the bound.
int image_memory_room(size_t bytes);
// The line for a failure, in place of libarchive's own text when the
// failure came from a refused allocation.
const char *image_failure(const char *why);

// The entry that holds a file's bytes, as the index keeps it.
struct FoundFile {
	long long number;	// in a pass, from 0
	long long size;
	long long headers_at;	// where its headers begin, for a reader that seeks
	int want;		// how much the cache wants it (cache_entry), -1 not at all
	int warning;		// libarchive's on its header (reader_warning)
};
// image_index.cpp: drops the index, for another image.
void forget_index();
// How much the cache wants the file whose bytes the entry the reader stands
// at holds: -1 when it holds no file's bytes that the index keeps.
int index_want(struct archive_entry *entry);

// image_cache.cpp: the bytes of question files, kept as a compressed
// archive is read, so that the listing's order costs no pass more. want
// orders them: a question file's place in the listing (question_place) in
// the folder asked for, question_files more elsewhere; the least wanted go
// first when room is short. cache_entry keeps the entry the reader stands
// at, number, when room is found (1).
int cache_entry(struct archive_entry *entry, long long number, int want);
int cache_has(long long number);
// Its bytes from offset at on, as many as one piece of the cache holds
// (*size, 0 at its end); the file is being read, and is not let go for room.
const char *cached_bytes(long long number, long long at, size_t *size);
// Lets a file's bytes go: no path names them any more.
void cache_forget(long long number);
// Frees room for a decoder's request of bytes, from the least wanted
// files; returns the bytes freed.
size_t cache_release(size_t bytes);
size_t cache_held();
void forget_cache();
// The place in the listing of the question file asked for now: the cache
// keeps only those still to come.
extern int asked_place;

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

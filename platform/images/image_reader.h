// SPDX-License-Identifier: ISC
// What the files of the image module share: the image open now, the one
// libarchive reader over it, the index of the folder asked for, the stream
// over one entry. One image is read at a time, one question file at a time.

#ifndef PAVEND_IMAGE_READER_H
#define PAVEND_IMAGE_READER_H

#include <stdio.h>

#include "image_module.h"

struct archive;
struct archive_entry;

// image_module.cpp: the program's callbacks and the image.
extern const ImageCallbacks *image_calls;
extern const char *image_shown;	// its name as error lines give it
extern int image_fd;
extern long long image_size;
extern int image_broken;	// nothing more can be read from it this run

// One line about the image, once a run; the image is then broken when fatal.
void report_image(const char *why);

// image_archive.cpp: the reader over the image, at entry reader_entry of
// its pass (-1 before the first).
extern struct archive *reader;
extern long long reader_entry;
extern int reader_stuck;	// it failed, and must start again from the top
extern int reader_is_iso;

// A fresh reader at the top of the image. Returns 0 after reporting why not.
int start_reader();
// Moves the reader to the next entry. Returns 0 at the end, or after a
// failure that it has reported; *entry is then NULL.
int next_entry(struct archive_entry **entry);
// The entry's path as the archive gives it, or NULL.
const char *entry_path(struct archive_entry *entry);
// After a whole pass: a pass that found nothing, or an ISO image cut short,
// gets its line.
void check_whole_pass(long long entries);
void forget_reader();

// image_memory.cpp: the bound on what libarchive and its decoders allocate.
// Whether a request was refused since the last reset.
int image_memory_refused();
void image_memory_reset();
// The line for a failure, in place of libarchive's own text when the
// failure came from a refused allocation.
const char *image_failure(const char *why);

// image_lookup.cpp: the entry that dos_path names (its number in a pass),
// -1 when none; *found then tells the entry that holds the file's bytes.
struct FoundFile {
	long long number;	// in a pass, from 0
	long long size;
	const char *path;	// its names joined by '/', not NUL-ended
	size_t path_length;
};
long long find_entry(const char *dos_path, FoundFile *found);
// image_index.cpp: drops the index, for another image.
void forget_index();

// image_cache.cpp: the bytes of small files kept from the index pass over a
// compressed archive. cache_entry keeps the entry the reader stands at, when
// it is kept at all (1); cached_entry gives its bytes, or NULL.
int cache_entry(struct archive_entry *entry);
const char *cached_entry(long long number, size_t *size);
void forget_cache();

// image_iso.cpp: where in the image the bytes of the ISO 9660 file at path
// (as libarchive names it), of size bytes, lie as one extent; -1 when they
// do not, or the image's own directories do not tell.
long long iso_extent(const char *path, long long size);
void forget_iso();

// image_stream.cpp: a stream over the bytes of the file found, or NULL after
// reporting why not.
FILE *open_entry(const FoundFile *found);
int read_entry_stream(FILE *file, char *buffer, size_t size, int *error, size_t *got);
void forget_stream();

#endif

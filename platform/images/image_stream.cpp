// SPDX-License-Identifier: ISC
// One entry's bytes out of libarchive, moving the reader to it: forward from
// entry to entry as the files are asked for, and again from the top only for
// a file that lies before the last one read.

#include <archive.h>
#include <archive_entry.h>
#include <errno.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "image_names.h"
#include "image_reader.h"

static struct {
	const char *bytes;	// what is left of the block in hand
	size_t left;
	long long at;		// offset in the file of the next byte handed out
	long long hole;		// zeros before bytes, where a sparse file has a gap
	long long size;
	long long cached;	// the entry whose bytes the cache holds, or -1
	int warning;		// libarchive's on its header, told after its bytes
	int warned;		// ... and it is the failure now
	int ended;
	int error;		// errno of a failed read, given again for every read
	const char *cause;	// libarchive's words on it, kept from when it failed
	char words[256];
} entry_stream;

static struct stat image_first;	// the image when it was first read, to see it change

void forget_stream()
{
	image_first.st_size = -1;
}

// The end of the file's bytes; a warning on its header is then its failure.
static void end_stream()
{
	entry_stream.ended = 1;
	if (entry_stream.warning != 0) {
		entry_stream.error = EIO;
		entry_stream.cause = warning_text(entry_stream.warning);
		entry_stream.warned = 1;
	}
}

static void take_block()
{
	const void *bytes;
	size_t size;
	la_int64_t offset;
	int result;

	if (entry_stream.cached >= 0) {
		entry_stream.bytes = cached_bytes(entry_stream.cached, entry_stream.at, &entry_stream.left);
		if (entry_stream.left == 0)
			end_stream();
		return;
	}
	result = archive_read_data_block(reader, &bytes, &size, &offset);
	if (result == ARCHIVE_EOF) {
		end_stream();
		return;
	}
	if (result != ARCHIVE_OK) {
		// Also a warning: for libarchive it means a checksum that did
		// not match or a part that could not be read. Bytes that came
		// with it are handed out before the error.
		const char *why = archive_error_string(reader);

		entry_stream.error = EIO;
		if (why != NULL) {
			strncpy(entry_stream.words, why, sizeof entry_stream.words - 1);
			entry_stream.cause = entry_stream.words;
		}
		if (result == ARCHIVE_FATAL)
			reader_stuck = 1;
		if (result != ARCHIVE_WARN)
			return;
	}
	entry_stream.bytes = (const char *)bytes;
	entry_stream.left = size;
	entry_stream.hole = offset > entry_stream.at ? offset - entry_stream.at : 0;
}

// Copies up to size bytes to to, or steps over them when to is NULL.
static ssize_t take_bytes(char *to, size_t size)
{
	size_t done = 0;

	while (done < size) {
		size_t n;

		if (entry_stream.hole != 0) {
			n = entry_stream.hole < (long long)(size - done) ? (size_t)entry_stream.hole : size - done;
			if (to != NULL)
				memset(to + done, 0, n);
			entry_stream.hole -= n;
		} else if (entry_stream.left != 0) {
			n = entry_stream.left < size - done ? entry_stream.left : size - done;
			if (to != NULL)
				memcpy(to + done, entry_stream.bytes, n);
			entry_stream.bytes += n;
			entry_stream.left -= n;
		} else if (entry_stream.ended || entry_stream.error != 0) {
			break;
		} else {
			take_block();
			continue;
		}
		done += n;
		entry_stream.at += n;
	}
	if (done == 0 && entry_stream.error != 0) {
		errno = entry_stream.error;
		return -1;
	}
	return (ssize_t)done;
}

size_t entry_take(char *to, size_t size, int *error, const char **cause)
{
	ssize_t got = take_bytes(to, size);

	if (got <= 0 && entry_stream.error != 0) {
		*error = entry_stream.error;
		*cause = image_failure(entry_stream.cause != NULL ? entry_stream.cause : "damaged");
	}
	return got > 0 ? (size_t)got : 0;
}

// Whether the image is still the file that the first pass read.
static int image_unchanged()
{
	struct stat now;

	if (fstat(image_fd, &now) != 0)
		return 0;
	if (image_first.st_size < 0) {
		image_first = now;
		return 1;
	}
	return now.st_size == image_first.st_size && now.st_mtim.tv_sec == image_first.st_mtim.tv_sec &&
	       now.st_mtim.tv_nsec == image_first.st_mtim.tv_nsec;
}

static void report_changed()
{
	report_image("changed or ended while it was read");
	image_drive.broken = 1;
}

// Steps the reader past an entry on its way: a question file still to be
// listed is kept, so that no pass comes back for it.
static void pass_by(struct archive_entry *entry)
{
	int want = reader_seeks() && !reader_inflates() ? -1 : index_want(entry);

	if (want >= 0 && want % question_files > asked_place)
		cache_entry(entry, reader_entry, want);
}

// Moves the reader to the file's entry; returns it, or NULL after reporting
// why not. A plain tar or cpio is read from the entry's headers on; another
// archive from where the reader stands, or from its top.
static struct archive_entry *move_to(const FoundFile *found)
{
	struct archive_entry *entry = NULL;
	long long number = found->number;

	// Read on where the entry is next, or, in an inflated image, closer
	// than a point kept before it would be.
	int near = reader != NULL && !reader_stuck && reader_entry < number &&
		   (reader_entry + 1 == number ||
		    (reader_inflates() && found->headers_at - entry_headers_at() < (4 << 20)));

	if (reader_seeks() && !near) {
		if (!start_reader_at(found->headers_at, number))
			return NULL;
	} else if (reader == NULL || reader_stuck || reader_entry >= number) {
		if (!start_reader())
			return NULL;
	}
	while (reader_entry < number) {
		if (!next_entry(&entry)) {
			if (!reader_stuck || image_size != image_first.st_size)
				report_changed();
			return NULL;
		}
		if (reader_entry < number)
			pass_by(entry);
	}
	return entry;
}

int entry_open(const FoundFile *found)
{
	struct archive_entry *entry;

	if (!image_unchanged()) {
		report_changed();
		return -1;
	}
	memset(&entry_stream, 0, sizeof entry_stream);
	entry_stream.size = found->size;
	entry_stream.warning = found->warning;
	entry_stream.cached = -1;
	// A compressed archive's question file from what a pass kept.
	if (cache_has(found->number)) {
		entry_stream.cached = found->number;
		return 0;
	}
	if ((entry = move_to(found)) == NULL)
		return -1;
	entry_stream.size = archive_entry_size(entry);
	// The first block now, so that an entry that cannot be read at all
	// (encrypted, in a method libarchive lacks, cut off) is told as the
	// image's fault, with libarchive's reason.
	take_block();
	if (entry_stream.error != 0 && !entry_stream.warned) {
		report_image(image_failure(entry_stream.cause != NULL ? entry_stream.cause : "damaged"));
		return -1;
	}
	return 0;
}

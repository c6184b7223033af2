// SPDX-License-Identifier: ISC
// The stream over one entry's bytes, moving the reader to it: forward from
// entry to entry as the files are asked for, and again from the top only for
// a file that lies before the last one read. A file of a plain ISO image is
// read straight from the image instead; any other entry is read to its end
// when it is closed, so that its checksum is checked.

#include <archive.h>
#include <archive_entry.h>
#include <errno.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "image_reader.h"
#include "pavend.h"

static struct {
	const char *bytes;	// what is left of the block in hand
	size_t left;
	long long at;		// offset in the file of the next byte handed out
	long long hole;		// zeros before bytes, where a sparse file has a gap
	long long extent;	// where the file lies in the image, when read from there; else -1
	long long size;
	int ended;
	int error;		// errno of a failed read, given again for every read
	int error_given;	// to the lister, which then reports it...
	int end_record_seen;	// ...unless it stopped at the end record before it
	char path[PATH_MAX];	// as the archive names it, for the line of a late fault
} entry_stream;

static FILE *entry_file;	// the stream open_entry gave out, until it is closed
static struct stat image_first;	// the image when it was first read, to see it change

void forget_stream()
{
	entry_file = NULL;
	image_first.st_size = -1;
}

static void take_block()
{
	const void *bytes;
	size_t size;
	la_int64_t offset;
	int result = archive_read_data_block(reader, &bytes, &size, &offset);

	if (result == ARCHIVE_EOF) {
		entry_stream.ended = 1;
		return;
	}
	if (result != ARCHIVE_OK) {
		// Also a warning: for libarchive it means a checksum that did
		// not match or a part that could not be read. Bytes that came
		// with it are handed out before the error.
		entry_stream.error = EIO;
		if (result == ARCHIVE_FATAL)
			reader_stuck = 1;
		if (result != ARCHIVE_WARN)
			return;
	}
	entry_stream.bytes = (const char *)bytes;
	entry_stream.left = size;
	entry_stream.hole = offset > entry_stream.at ? offset - entry_stream.at : 0;
}

// Reads up to size bytes of a file that lies in one extent of the image.
static ssize_t take_extent(char *to, size_t size)
{
	long long left = entry_stream.size - entry_stream.at;
	size_t want = left < (long long)size ? (size_t)(left > 0 ? left : 0) : size;
	ssize_t got = 0;

	if (to != NULL && want != 0) {
		do
			got = pread(image_fd, to, want, entry_stream.extent + entry_stream.at);
		while (got < 0 && errno == EINTR);
		if (got < 0)
			return -1;
		// The image shrank under the file.
		if ((size_t)got < want)
			entry_stream.error = EIO;
	} else {
		got = (ssize_t)want;
	}
	entry_stream.at += got;
	return got;
}

// Copies up to size bytes to to, or steps over them when to is NULL.
static ssize_t take_bytes(char *to, size_t size)
{
	size_t done = 0;

	if (entry_stream.extent >= 0)
		return take_extent(to, size);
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

static ssize_t read_entry(void *, char *to, size_t size)
{
	return take_bytes(to, size);
}

// The rest of the entry read and dropped, so that a checksum at its end, or
// damage after what the lister read, is told after the file's listing. The
// lister tells a fault itself unless it has met the end record first.
static int close_entry(void *)
{
	entry_file = NULL;
	if (entry_stream.extent >= 0 || (entry_stream.error_given && !entry_stream.end_record_seen))
		return 0;
	while (entry_stream.error == 0 && take_bytes(NULL, SSIZE_MAX) > 0)
		;
	if (entry_stream.error != 0) {
		static char line[PATH_MAX + 256];
		const char *why = archive_error_string(reader);

		snprintf(line, sizeof line, "%s: %s", printable_name(entry_stream.path),
			 image_failure(why != NULL ? why : "damaged"));
		image_calls->report_message(image_shown, line);	// a line for each file
	}
	return 0;
}

// Notes an end record (a record whose question begins with NUL) among the
// size bytes at bytes, which begin at offset at of the file.
static void look_for_end_record(const char *bytes, size_t size, long long at)
{
	long long first = at <= (long long)header_size ? (long long)header_size
		: (long long)header_size + ((at - (long long)header_size + (long long)record_size - 1) /
					    (long long)record_size) * (long long)record_size;

	for (long long p = first; p < at + (long long)size && !entry_stream.end_record_seen; p += record_size)
		entry_stream.end_record_seen = bytes[p - at] == '\0';
}

int read_entry_stream(FILE *file, char *buffer, size_t size, int *error, size_t *got)
{
	ssize_t taken;
	long long at = entry_stream.at;

	// ftello asks seek_entry, less what the stream holds unread: when the
	// two agree, nothing is held, and the next bytes may bypass it.
	if (file == NULL || file != entry_file || ftello(file) != entry_stream.at)
		return 0;
	taken = take_bytes(buffer, size);
	if (taken < 0) {
		*error = errno;
		entry_stream.error_given = 1;
		taken = 0;
	} else if ((size_t)taken < size && entry_stream.error != 0) {
		*error = entry_stream.error;
		entry_stream.error_given = 1;
	}
	if (!entry_stream.end_record_seen)
		look_for_end_record(buffer, (size_t)taken, at);
	*got = (size_t)taken;
	return 1;
}

// Forward only, by reading: the lister seeks once, over the header area.
static int seek_entry(void *, off64_t *offset, int whence)
{
	long long target = whence == SEEK_SET ? *offset : whence == SEEK_CUR ? entry_stream.at + *offset : -1;

	if (target < entry_stream.at) {
		errno = EINVAL;
		return -1;
	}
	while (entry_stream.at < target) {
		long long step = target - entry_stream.at;
		ssize_t got = take_bytes(NULL, step < (long long)SSIZE_MAX ? (size_t)step : SSIZE_MAX);

		if (got < 0)
			return -1;
		if (got == 0) {
			entry_stream.at = target;	// past the end: reads give nothing
			entry_stream.ended = 1;
			entry_stream.left = 0;
			entry_stream.hole = 0;
		}
	}
	*offset = entry_stream.at;
	return 0;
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
	image_broken = 1;
}

// Moves the reader to entry number; returns it, or NULL after reporting why not.
static struct archive_entry *move_to(long long number)
{
	struct archive_entry *entry = NULL;

	if (reader == NULL || reader_stuck || reader_entry >= number)
		if (!start_reader())
			return NULL;
	while (reader_entry < number)
		if (!next_entry(&entry)) {
			if (!reader_stuck || image_size != image_first.st_size)
				report_changed();
			return NULL;
		}
	return entry;
}

// A stream over what entry_stream now holds.
static FILE *give_stream()
{
	cookie_io_functions_t functions = {read_entry, NULL, seek_entry, close_entry};

	entry_file = fopencookie(NULL, "rb", functions);
	if (entry_file == NULL)
		image_calls->report_error(image_shown, errno);
	return entry_file;
}

FILE *open_entry(const FoundFile *found)
{
	struct archive_entry *entry;
	size_t kept_size;

	if (!image_unchanged()) {
		report_changed();
		return NULL;
	}
	memset(&entry_stream, 0, sizeof entry_stream);
	entry_stream.extent = -1;
	entry_stream.size = found->size;
	if (found->path_length < sizeof entry_stream.path)
		memcpy(entry_stream.path, found->path, found->path_length);
	// A plain ISO image's file from its extent, libarchive not moved at all;
	// a compressed archive's small file from what its pass kept.
	if (reader_is_iso && (entry_stream.extent = iso_extent(entry_stream.path, found->size)) >= 0)
		return give_stream();
	if ((entry_stream.bytes = cached_entry(found->number, &kept_size)) != NULL) {
		entry_stream.left = kept_size;
		entry_stream.ended = 1;	// whole, its checksum checked
		return give_stream();
	}
	if ((entry = move_to(found->number)) == NULL)
		return NULL;
	entry_stream.size = archive_entry_size(entry);
	// The first block now, so that an entry that cannot be read at all
	// (encrypted, in a method libarchive lacks, cut off) is told as the
	// image's fault, with libarchive's reason.
	take_block();
	if (entry_stream.error != 0) {
		report_image(image_failure(archive_error_string(reader)));
		return NULL;
	}
	return give_stream();
}

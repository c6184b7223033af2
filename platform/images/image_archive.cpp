// SPDX-License-Identifier: ISC
// The libarchive reader over the image: its callbacks, the formats and
// decompressors it may use, and its passes from entry to entry, bounded so
// that a damaged image cannot make a pass endless.

#include <archive.h>
#include <archive_entry.h>
#include <errno.h>
#include <stdint.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#include "image_reader.h"

struct archive *reader;
long long reader_entry;
int reader_stuck;

// Bytes handed to libarchive per read of the image: large, as a stored file's
// bytes go from here straight to the lister, and each read of the image is a
// system call more than a folder's file costs.
static char image_block[256 * 1024];
static int image_read_error;	// errno of a failed read of the image itself

static la_ssize_t read_image(struct archive *archive, void *, const void **buffer)
{
	ssize_t got;

	do
		got = read(image_fd, image_block, sizeof image_block);
	while (got < 0 && errno == EINTR);
	if (got < 0) {
		image_read_error = errno;
		archive_set_error(archive, errno, "%s", strerror(errno));
		return -1;
	}
	*buffer = image_block;
	return got;
}

static la_int64_t seek_image(struct archive *archive, void *, la_int64_t offset, int whence)
{
	off_t at = lseek(image_fd, (off_t)offset, whence);

	if (at < 0) {
		archive_set_error(archive, errno, "%s", strerror(errno));
		return ARCHIVE_FATAL;
	}
	return at;
}

// Never past the end, so that libarchive sees an image cut short as such.
static la_int64_t skip_image(struct archive *archive, void *, la_int64_t request)
{
	off_t at = lseek(image_fd, 0, SEEK_CUR);

	if (at < 0 || at >= image_size)
		return 0;
	if (request > image_size - at)
		request = image_size - at;
	return seek_image(archive, NULL, request, SEEK_CUR) < 0 ? 0 : request;
}

// Adds a decompressor where libarchive has it built in, and none where it
// would run an outside program on the image's bytes instead.
static void add_filter(int (*add)(struct archive *))
{
	struct archive *probe = archive_read_new();
	int built_in = probe != NULL && add(probe) == ARCHIVE_OK;

	archive_read_free(probe);
	if (built_in)
		add(reader);
}

void forget_reader()
{
	if (reader != NULL)
		archive_read_free(reader);
	reader = NULL;
}

int start_reader()
{
	forget_reader();
	reader_entry = -1;
	reader_stuck = 0;
	image_memory_reset();
	reader = archive_read_new();
	if (reader == NULL) {
		report_image(strerror(ENOMEM));
		return 0;
	}
	// The archives that the module does not read itself, not all that
	// libarchive knows: mtree would read host files that the archive names,
	// and "empty" would take any empty file for an archive. ISO 9660 and zip
	// have readers of their own (drive/).
	archive_read_support_format_7zip(reader);
	archive_read_support_format_tar(reader);
	archive_read_support_format_cpio(reader);
	archive_read_support_format_lha(reader);
	archive_read_support_format_cab(reader);
	// Not rar nor rar5: no free tool makes them, so nothing could test
	// that libarchive reads them as this program needs.
	add_filter(archive_read_support_filter_gzip);
	add_filter(archive_read_support_filter_bzip2);
	add_filter(archive_read_support_filter_xz);
	add_filter(archive_read_support_filter_lzma);
	add_filter(archive_read_support_filter_zstd);
	add_filter(archive_read_support_filter_lz4);
	add_filter(archive_read_support_filter_compress);
	archive_read_set_read_callback(reader, read_image);
	archive_read_set_seek_callback(reader, seek_image);
	archive_read_set_skip_callback(reader, skip_image);
	archive_read_set_callback_data(reader, &image_fd);
	image_read_error = 0;
	if (lseek(image_fd, 0, SEEK_SET) != 0 || archive_read_open1(reader) != ARCHIVE_OK) {
		const char *why = image_read_error != 0 ? strerror(image_read_error)
							 : archive_error_string(reader);

		report_image(image_failure(why != NULL ? why : strerror(errno)));
		image_drive.broken = 1;
		return 0;
	}
	return 1;
}

// libarchive 3.6 fails to skip some entries of a solid 7-Zip block (those
// whose size is a multiple of 64 KiB: "Truncated 7-Zip file body"), so its
// entries are read through instead, which a solid block costs anyway.
static void read_through()
{
	const void *bytes;
	size_t size;
	la_int64_t offset;

	while (archive_read_data_block(reader, &bytes, &size, &offset) == ARCHIVE_OK)
		;
}

int next_entry(struct archive_entry **entry)
{
	int result;

	if (reader_entry >= 0 && archive_format(reader) == ARCHIVE_FORMAT_7ZIP)
		read_through();
	result = archive_read_next_header(reader, entry);

	if (result == ARCHIVE_OK || result == ARCHIVE_WARN) {
		reader_entry++;
		return 1;
	} else if (result != ARCHIVE_EOF) {
		const char *why = image_read_error != 0 ? strerror(image_read_error)
							 : archive_error_string(reader);

		report_image(image_failure(why != NULL ? why : "damaged or cut short"));
	}
	*entry = NULL;
	if (result != ARCHIVE_EOF)
		reader_stuck = 1;
	return 0;
}

const char *entry_path(struct archive_entry *entry)
{
	const char *path = archive_entry_pathname(entry);

	return path != NULL ? path : archive_entry_pathname_utf8(entry);
}

void check_whole_pass(long long entries)
{
	// A zero block (a file of zeros, say) reads as an empty tar.
	if (entries == 0) {
		report_image("holds no entries: damaged, or not an archive");
		image_drive.broken = 1;
	}
}

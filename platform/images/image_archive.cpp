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
int reader_is_iso;

// Bytes handed to libarchive per read of the image: large, as a stored file's
// bytes go from here straight to the lister, and each read of the image is a
// system call more than a folder's file costs.
static char image_block[256 * 1024];
static int image_read_error;	// errno of a failed read of the image itself

// The folders that this pass of an ISO image has met, by a hash of their
// paths: libarchive follows a directory record that points back at a parent
// again and again, so a folder met twice ends the pass.
static uint64_t folders_met[4096];
static size_t folders_met_count;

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
	if (folders_met_count != 0)
		memset(folders_met, 0, sizeof folders_met);
	folders_met_count = 0;
	image_memory_reset();
	reader = archive_read_new();
	if (reader == NULL) {
		report_image(strerror(ENOMEM));
		return 0;
	}
	// The formats of discs and archives, not all libarchive knows: mtree
	// would read host files that the archive names, and "empty" would take
	// any empty file for an archive.
	archive_read_support_format_iso9660(reader);
	archive_read_support_format_zip(reader);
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
		image_broken = 1;
		return 0;
	}
	reader_is_iso = 0;
	return 1;
}

static uint64_t path_hash(const char *path)
{
	uint64_t hash = 14695981039346656037ull;

	for (; *path != '\0'; path++)
		hash = (hash ^ (unsigned char)*path) * 1099511628211ull;
	return hash | 1;	// 0 marks a free place
}

// Whether the ISO image's folder at path was met before in this pass.
static int folder_met_before(const char *path)
{
	uint64_t hash = path_hash(path);
	size_t size = sizeof folders_met / sizeof folders_met[0];
	size_t at = (size_t)hash & (size - 1);

	if (folders_met_count >= size / 2)
		return 0;	// as many as that: the count of entries bounds the pass
	for (; folders_met[at] != 0; at = (at + 1) & (size - 1))
		if (folders_met[at] == hash)
			return 1;
	folders_met[at] = hash;
	folders_met_count++;
	return 0;
}

// Whether the entry just read shows the ISO image's directories to loop: a
// folder met again, or more entries than its directory records (at least
// 34 bytes each) could describe.
static int iso_loops(struct archive_entry *entry)
{
	const char *path = entry_path(entry);

	if (reader_entry > image_size / 34)
		return 1;
	return archive_entry_filetype(entry) == AE_IFDIR && path != NULL && folder_met_before(path);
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
		// Known from the first header on.
		reader_is_iso = (archive_format(reader) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ISO9660;
		if (!reader_is_iso || !iso_loops(*entry))
			return 1;
		report_image("damaged: its directories loop");
		image_broken = 1;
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

static unsigned little_endian(const unsigned char *bytes, size_t size)
{
	unsigned value = 0;

	while (size-- > 0)
		value = value << 8 | bytes[size];
	return value;
}

// Whether the image begins as an ISO 9660 volume does (a descriptor at
// 32 KiB); *size then tells how long its primary descriptor says it is, or
// 0 when there is no readable one.
static int iso_volume(long long *size)
{
	unsigned char descriptor[2048];
	off_t at;

	*size = 0;
	for (at = 16 * 2048; pread(image_fd, descriptor, sizeof descriptor, at) == (ssize_t)sizeof descriptor;
	     at += 2048) {
		if (memcmp(descriptor + 1, "CD001", 5) != 0)
			return at > 16 * 2048;
		if (descriptor[0] == 255)
			return 1;
		if (descriptor[0] == 1)
			*size = (long long)little_endian(descriptor + 80, 4) * little_endian(descriptor + 128, 2);
	}
	// Cut inside its descriptors: the first one's signature still tells.
	return pread(image_fd, descriptor, 6, 16 * 2048) == 6 && memcmp(descriptor + 1, "CD001", 5) == 0;
}

// Whether a zip image still ends in its end record (within its last 64 KiB,
// after a comment): libarchive reads a zip cut inside its central directory
// as if it ended there.
static int zip_end_record()
{
	static unsigned char tail[65536 + 22];
	long long start = image_size > (long long)sizeof tail ? image_size - (long long)sizeof tail : 0;
	ssize_t got = pread(image_fd, tail, (size_t)(image_size - start), start);

	for (ssize_t at = got - 22; at >= 0; at--)
		if (memcmp(tail + at, "PK\5\6", 4) == 0)
			return 1;
	return 0;
}

void check_whole_pass(long long entries)
{
	long long size;
	int iso = iso_volume(&size);
	int zip = (archive_format(reader) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP;

	// libarchive takes an ISO image cut short before its directories for an
	// empty one, and a zero block (a file of zeros, an ISO image's first
	// 32 KiB, one whose descriptors do not read) for an empty tar.
	if (iso && image_size < size)
		report_image("Truncated input file");
	else if (iso && size == 0)
		report_image("cut short inside its volume descriptors");
	else if (iso && !reader_is_iso)
		report_image("damaged ISO 9660 image: its volume descriptors do not read");
	else if (entries == 0)
		report_image("holds no entries: damaged, or not an archive");
	else if (zip && archive_filter_count(reader) == 1 && !zip_end_record())
		report_image("Truncated ZIP file: no end of central directory record");
	else
		return;
	image_broken = 1;
}

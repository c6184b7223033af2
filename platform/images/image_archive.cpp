// SPDX-License-Identifier: ISC
// The libarchive reader over the image: its callbacks (with a gzip image
// inflated here, so that a reader may begin at any entry), the formats and
// decompressors it may use, and its passes from entry to entry, bounded so
// that a damaged image cannot make a pass endless.

#include <archive.h>
#include <archive_entry.h>
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <zlib.h>

#include "image_reader.h"

struct archive *reader;
long long reader_entry;
int reader_stuck;

// Bytes handed to libarchive per read of the image: large, as a stored file's
// bytes go from here straight to the lister, and each read of the image is a
// system call more than a folder's file costs.
static char image_block[256 * 1024];
static int image_read_error;	// errno of a failed read of the image itself
static long long reader_base;	// where in the image the reader started

// A gzip image (a .tar.gz) is inflated here, not by libarchive's filter,
// which can only begin again at the top: every MiB or so of output the
// inflater's state is kept (where its input stands, to the bit, and the last
// 32 KiB of output), so that a reader can begin at any entry's headers from
// the point before them. libarchive sees the plain archive inside.
struct Point {
	long long in;		// the compressed byte that the next bits are in
	long long out;		// the output before it
	int bits;		// bits of the byte before in still to be taken
	unsigned window_length;
};
static const size_t most_points = 256;
static Point points[most_points];
static unsigned char windows[most_points][32768];	// untouched room costs nothing
static size_t point_count;
static long long point_every, next_point;
static struct stat points_of;	// the image the points are of

static z_stream gz;
static int gz_made;
static int gz_on;		// the image is a gzip stream, inflated here
static unsigned char gz_input[256 * 1024];
static long long gz_in;		// where the next read of compressed bytes begins
static long long gz_out;	// output so far
static int gz_ended;
static const char *gz_failure;	// given again until another stream begins

// Reads exactly length bytes at offset of the image; 0 at its end or a failure.
static int read_whole(long long offset, void *buffer, size_t length)
{
	char *to = (char *)buffer;

	while (length > 0) {
		ssize_t got = pread(image_fd, to, length, (off_t)offset);

		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0) {
			if (got < 0)
				image_read_error = errno;
			return 0;
		}
		to += got;
		offset += got;
		length -= (size_t)got;
	}
	return 1;
}

// Steps over a gzip header's name or comment, ended by a NUL.
static int past_text(long long *at)
{
	unsigned char piece[256];

	for (;;) {
		long long left = image_size - *at;
		size_t length = left < (long long)sizeof piece ? (size_t)left : sizeof piece;
		const unsigned char *nul;

		if (left <= 0 || !read_whole(*at, piece, length))
			return 0;
		if ((nul = (const unsigned char *)memchr(piece, 0, length)) != NULL) {
			*at += nul - piece + 1;
			return 1;
		}
		*at += (long long)length;
	}
}

// The gzip member whose header is at at: where its deflate stream begins,
// or -1 where no member begins there.
static long long member_at(long long at)
{
	unsigned char header[10], extra[2];
	int flags;

	if (!read_whole(at, header, sizeof header) || header[0] != 0x1f || header[1] != 0x8b ||
	    header[2] != 8 || (header[3] & 0xe0) != 0)
		return -1;
	flags = header[3];
	at += 10;
	if ((flags & 4) != 0) {
		if (!read_whole(at, extra, 2))
			return -1;
		at += 2 + (extra[0] | extra[1] << 8);
	}
	if (((flags & 8) != 0 && !past_text(&at)) || ((flags & 16) != 0 && !past_text(&at)))
		return -1;
	return (flags & 2) != 0 ? at + 2 : at;
}

static int gz_begin_member(long long at)
{
	long long data = member_at(at);

	if (data < 0 || (gz_made ? inflateReset(&gz) : inflateInit2(&gz, -15)) != Z_OK)
		return 0;
	gz_made = 1;
	gz.avail_in = 0;
	gz_in = data;
	return 1;
}

static void take_point()
{
	Point *point;

	if (point_count == most_points) {
		// Full: every other point goes, and they come half as often.
		for (size_t i = 1; 2 * i < most_points; i++) {
			points[i] = points[2 * i];
			memcpy(windows[i], windows[2 * i], points[i].window_length);
		}
		point_count = most_points / 2;
		point_every *= 2;
	}
	point = &points[point_count];
	point->in = gz_in - gz.avail_in;
	point->out = gz_out;
	point->bits = gz.data_type & 7;
	point->window_length = sizeof windows[0];
	if (inflateGetDictionary(&gz, windows[point_count], &point->window_length) != Z_OK)
		return;
	point_count++;
	next_point = gz_out + point_every;
}

// Up to size bytes of output into to: the count, 0 at the end, -1 at a
// failure (gz_failure).
static long gz_read(unsigned char *to, size_t size)
{
	gz.next_out = to;
	gz.avail_out = (uInt)size;
	while (gz.avail_out > 0 && !gz_ended && gz_failure == NULL) {
		// At a block's end past the next point, the point is taken.
		int flush = gz_out + (long long)(size - gz.avail_out) >= next_point ? Z_BLOCK : Z_NO_FLUSH;
		uInt before = gz.avail_out;
		int result;

		if (gz.avail_in == 0) {
			long long left = image_size - gz_in;
			size_t length = left < (long long)sizeof gz_input ? (size_t)left : sizeof gz_input;

			if (left <= 0 || !read_whole(gz_in, gz_input, length)) {
				gz_failure = image_read_error != 0 ? strerror(image_read_error)
								   : "truncated gzip input";
				break;
			}
			gz.next_in = gz_input;
			gz.avail_in = (uInt)length;
			gz_in += (long long)length;
		}
		result = inflate(&gz, flush);
		gz_out += before - gz.avail_out;
		if (result == Z_STREAM_END) {
			// Its trailer, then another member or the end, as libarchive takes it.
			long long next = gz_in - gz.avail_in + 8;

			gz_ended = next >= image_size || !gz_begin_member(next);
		} else if (result != Z_OK && result != Z_BUF_ERROR) {
			gz_failure = result == Z_MEM_ERROR ? strerror(ENOMEM) : "gzip decompression failed";
		} else if (flush == Z_BLOCK && (gz.data_type & 128) != 0 && (gz.data_type & 64) == 0) {
			take_point();
		}
	}
	if (size == gz.avail_out && gz_failure != NULL)
		return -1;
	return (long)(size - gz.avail_out);
}

// An inflater whose output goes on from out: from the last point before it.
static int gz_start(long long out)
{
	size_t i = point_count;

	gz_ended = 0;
	gz_failure = NULL;
	while (i > 0 && points[i - 1].out > out)
		i--;
	if (i == 0) {
		if (!gz_begin_member(0))
			return 0;
		gz_out = 0;
	} else {
		const Point *point = &points[i - 1];
		unsigned char byte;

		if (inflateReset(&gz) != Z_OK || (point->bits != 0 && !read_whole(point->in - 1, &byte, 1)) ||
		    (point->bits != 0 && inflatePrime(&gz, point->bits, byte >> (8 - point->bits)) != Z_OK) ||
		    inflateSetDictionary(&gz, windows[i - 1], point->window_length) != Z_OK)
			return 0;
		gz.avail_in = 0;
		gz_in = point->in;
		gz_out = point->out;
	}
	while (gz_out < out) {
		long long left = out - gz_out;
		size_t step = left < (long long)sizeof image_block ? (size_t)left : sizeof image_block;

		if (gz_read((unsigned char *)image_block, step) <= 0)
			return 0;
	}
	return 1;
}

// Whether the image is a gzip stream; its points are dropped when it is
// another image than theirs.
static int gzip_image()
{
	struct stat now;

	if (fstat(image_fd, &now) != 0)
		return 0;
	if (now.st_dev != points_of.st_dev || now.st_ino != points_of.st_ino ||
	    now.st_size != points_of.st_size || now.st_mtim.tv_sec != points_of.st_mtim.tv_sec ||
	    now.st_mtim.tv_nsec != points_of.st_mtim.tv_nsec) {
		points_of = now;
		point_count = 0;
		point_every = 1 << 20;
		next_point = point_every;
	}
	return member_at(0) >= 0;
}

int reader_inflates()
{
	return gz_on;
}

static la_ssize_t read_image(struct archive *archive, void *, const void **buffer)
{
	ssize_t got;

	*buffer = image_block;
	if (gz_on) {
		got = gz_read((unsigned char *)image_block, sizeof image_block);
		if (got < 0)
			archive_set_error(archive, EIO, "%s", gz_failure);
		return got;
	}
	do
		got = read(image_fd, image_block, sizeof image_block);
	while (got < 0 && errno == EINTR);
	if (got < 0) {
		image_read_error = errno;
		archive_set_error(archive, errno, "%s", strerror(errno));
		return -1;
	}
	return got;
}

// Offsets as the reader counts them, from where it started.
static la_int64_t seek_image(struct archive *archive, void *, la_int64_t offset, int whence)
{
	off_t at = -1;

	if (gz_on)
		errno = ESPIPE;
	else
		at = lseek(image_fd, (off_t)(offset + (whence == SEEK_SET ? reader_base : 0)), whence);
	if (at < 0) {
		archive_set_error(archive, errno, "%s", strerror(errno));
		return ARCHIVE_FATAL;
	}
	return at - reader_base;
}

// Never past the end, so that libarchive sees an image cut short as such;
// nothing of an inflated stream, which libarchive then reads on.
static la_int64_t skip_image(struct archive *archive, void *, la_int64_t request)
{
	off_t at = lseek(image_fd, 0, SEEK_CUR);

	if (gz_on || at < 0 || at >= image_size)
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

// The formats and decompressors of the first pass; a reader that starts
// at an entry's headers knows its format already, and needs no decompressor.
static void add_formats()
{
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
}

static int reader_format;	// as the first pass found it
static int reader_seekable;

// A reader from byte at of the image on: the top, or an entry's headers.
static int open_reader(long long at)
{
	forget_reader();
	reader_stuck = 0;
	reader_warning = 0;
	image_memory_reset();
	reader = archive_read_new();
	if (reader == NULL) {
		report_image(strerror(ENOMEM));
		return 0;
	}
	if (at == 0)
		add_formats();
	else if ((reader_format & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_TAR)
		archive_read_support_format_tar(reader);	// not set_format, which links every reader in
	else
		archive_read_support_format_cpio(reader);
	archive_read_set_read_callback(reader, read_image);
	archive_read_set_seek_callback(reader, seek_image);
	archive_read_set_skip_callback(reader, skip_image);
	archive_read_set_callback_data(reader, &image_fd);
	image_read_error = 0;
	reader_base = at;
	if (at == 0)
		gz_on = gzip_image();
	if ((gz_on ? !gz_start(at) : lseek(image_fd, (off_t)at, SEEK_SET) != at) ||
	    archive_read_open1(reader) != ARCHIVE_OK) {
		const char *why = image_read_error != 0 ? strerror(image_read_error)
				  : gz_on && gz_failure != NULL ? gz_failure : archive_error_string(reader);

		report_image(image_failure(why != NULL ? why : strerror(errno)));
		image_drive.broken = 1;
		return 0;
	}
	return 1;
}

int start_reader()
{
	// The listing shows no times. With TZ set, glibc reads the time zone
	// once, not again at every DOS time that a cab or lha entry's is
	// converted from.
	if (getenv("TZ") == NULL)
		setenv("TZ", "UTC0", 0);
	reader_entry = -1;
	reader_seekable = 0;	// until its first entry shows its format
	return open_reader(0);
}

int reader_seeks()
{
	return reader_seekable;
}

int start_reader_at(long long at, long long number)
{
	if (!open_reader(at))
		return 0;
	reader_entry = number - 1;
	return 1;
}

long long entry_headers_at()
{
	return reader_base + archive_read_header_position(reader);
}

// Reads the rest of the entry the reader stands at. libarchive 3.6 fails to
// skip some entries of a solid 7-Zip block (those whose size is a multiple
// of 64 KiB: "Truncated 7-Zip file body"), and some of a cab folder when
// the entries before were skipped, not read; a whole bsdtar -x reads every
// entry, and so does this, which such a block costs anyway.
static void read_through()
{
	const void *bytes;
	size_t size;
	la_int64_t offset;

	while (archive_read_data_block(reader, &bytes, &size, &offset) == ARCHIVE_OK)
		;
}

// Warnings told as libarchive words them, as bsdtar does.
static char warnings[32][256];
static int warning_count;
int reader_warning;

static int note_warning(const char *text)
{
	int i;

	if (text == NULL)
		text = "damaged";
	for (i = 0; i < warning_count; i++)
		if (strncmp(warnings[i], text, sizeof warnings[i] - 1) == 0)
			return i + 1;
	if (warning_count == (int)(sizeof warnings / sizeof warnings[0]))
		return warning_count;	// the last one stands for the rest
	strncpy(warnings[warning_count], text, sizeof warnings[0] - 1);
	return ++warning_count;
}

const char *warning_text(int warning)
{
	return warning > 0 ? warnings[warning - 1] : NULL;
}

int next_entry(struct archive_entry **entry)
{
	int format = reader_entry >= 0 ? archive_format(reader) : 0, result, retries = 0;

	if (format == ARCHIVE_FORMAT_7ZIP || (format & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_CAB)
		read_through();
	// An entry that libarchive passes over (a header whose checksum fails,
	// an entry it cannot read) is told, and the pass goes on to the next,
	// as bsdtar's does; what is passed over is always at least a header.
	while ((result = archive_read_next_header(reader, entry)) == ARCHIVE_RETRY ||
	       result == ARCHIVE_FAILED) {
		report_image(image_failure(archive_error_string(reader)));
		if (++retries == 1024)
			break;
	}
	reader_warning = result == ARCHIVE_WARN ? note_warning(archive_error_string(reader)) : 0;
	if (result == ARCHIVE_OK || result == ARCHIVE_WARN) {
		if (++reader_entry == 0 && reader_base == 0) {
			reader_format = archive_format(reader);
			reader_seekable = archive_filter_count(reader) < 2 &&
					  ((reader_format & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_TAR ||
					   (reader_format & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_CPIO);
		}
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

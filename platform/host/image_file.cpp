// SPDX-License-Identifier: ISC
// Question files straight out of a disc image or an archive (ISO 9660 with
// Joliet or Rock Ridge, zip, 7z, tar, cpio, lha and what else libarchive
// reads), when a drive's variable names a regular file. Nothing is extracted:
// an entry's bytes reach the lister through a stdio stream over libarchive,
// one block at a time.
//
// An archive is read front to back, so finding one name means a pass over all
// headers (the exact spelling may come after a variant in another case). One
// such pass per folder records the entries of the folder that the name rule
// picks; a second reader then moves forward from entry to entry as the files
// are asked for, and starts again from the top only for a file that lies
// before the last one read. Skipping uses seeks, so a pass over an ISO image
// reads little more than its directories.

#include <archive.h>
#include <archive_entry.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "image_file.h"
#include "image_names.h"
#include "pavend.h"

// Bytes handed to libarchive per read of the image: large, as a stored file's
// bytes go from here straight to the lister, and each read of the image is a
// system call more than a folder's file costs.
static char image_block[256 * 1024];

static char image_path[PATH_MAX];

// The image that the variable of drive letter names, if it is a regular file.
static const char *drive_image(char letter)
{
	char variable[] = "PAVEND_DRIVE_?";
	const char *value;
	struct stat st;

	variable[sizeof variable - 2] = (char)(letter >= 'a' && letter <= 'z' ? letter - ('a' - 'A') : letter);
	value = getenv(variable);
	return value != NULL && value[0] != '\0' && stat(value, &st) == 0 && S_ISREG(st.st_mode) ? value : NULL;
}
static int image_fd = -1;
static long long image_size;
static int image_broken;	// it will not open as an archive: nothing more to try
static int image_reported;	// one line about the image is enough for a run
static int image_read_error;	// errno of a failed read of the image itself

static struct archive *reader;
static long long reader_entry;	// entry the reader stands at: -1 before the first
static int reader_stuck;	// it failed and must start again from the top


// The folder that the last pass looked in, as asked for ("\data2\quest\"),
// and the entries that the pass found in the folder that the rule picked.
static char index_folder[256];
static int index_built;
struct IndexEntry {
	long long number;	// the entry's place in the archive, from 0
	size_t name_at;
	size_t length;
	int regular;
};
static IndexEntry index_entries[2048];
static size_t index_count;
static char index_names[32 * 1024];
static size_t index_names_used;
// When the folder holds more than the index can, it keeps only the variants
// of one file name, and a pass is made again for another name.
static char index_only[256];
static size_t index_only_length;
static int index_full;

// The folder picked so far: its names as the archive spells them.
static char chosen_bytes[256];
static Name chosen[deepest];
static size_t chosen_count;

static void report_image(const char *message)
{
	if (!image_reported)
		report_message(image_path, message != NULL ? message : "cannot be read");
	image_reported = 1;
}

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

static unsigned little_endian(const unsigned char *bytes, size_t size)
{
	unsigned value = 0;

	while (size-- > 0)
		value = value << 8 | bytes[size];
	return value;
}

// libarchive takes an ISO 9660 image cut short before its directories for an
// empty one; its primary volume descriptor tells how long it should be.
static void check_iso_size()
{
	unsigned char descriptor[2048];
	off_t at;

	for (at = 16 * 2048; pread(image_fd, descriptor, sizeof descriptor, at) == (ssize_t)sizeof descriptor;
	     at += 2048) {
		if (memcmp(descriptor + 1, "CD001", 5) != 0 || descriptor[0] == 255)
			return;
		if (descriptor[0] == 1) {
			long long size = (long long)little_endian(descriptor + 80, 4) *
					 little_endian(descriptor + 128, 2);

			if (image_size < size)
				report_image("Truncated input file");
			return;
		}
	}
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

// A fresh reader at the top of the image. Returns 0 after reporting why not.
static int start_reader()
{
	if (reader != NULL)
		archive_read_free(reader);
	reader_entry = -1;
	reader_stuck = 0;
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
	archive_read_support_format_rar(reader);
	archive_read_support_format_rar5(reader);
	archive_read_support_format_cab(reader);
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
		const char *why = archive_error_string(reader);

		report_image(why != NULL ? why : strerror(errno));
		image_broken = 1;
		return 0;
	}
	return 1;
}

// Moves the reader to the next entry. Returns 0 at the end or after a
// failure, which it reports (*entry is then NULL).
static int next_entry(struct archive_entry **entry)
{
	int result = archive_read_next_header(reader, entry);

	if (result == ARCHIVE_OK || result == ARCHIVE_WARN) {
		reader_entry++;
		return 1;
	}
	*entry = NULL;
	if (result != ARCHIVE_EOF) {
		report_image(archive_error_string(reader));
		reader_stuck = 1;
	}
	return 0;
}

static const char *entry_path(struct archive_entry *entry)
{
	const char *path = archive_entry_pathname(entry);

	return path != NULL ? path : archive_entry_pathname_utf8(entry);
}

static int index_add(long long number, Name name, int regular)
{
	IndexEntry *last = index_count != 0 ? &index_entries[index_count - 1] : NULL;

	// A subfolder's many entries name it once.
	if (!regular && last != NULL && !last->regular &&
	    names_same(name, Name{index_names + last->name_at, last->length}))
		return 1;
	if (index_count == sizeof index_entries / sizeof index_entries[0] ||
	    sizeof index_names - index_names_used < name.length)
		return 0;
	memcpy(index_names + index_names_used, name.bytes, name.length);
	index_entries[index_count].number = number;
	index_entries[index_count].name_at = index_names_used;
	index_entries[index_count].length = name.length;
	index_entries[index_count].regular = regular;
	index_count++;
	index_names_used += name.length;
	return 1;
}

// The index turned out too small: keep only the variants of only.
static void index_keep_only(Name only)
{
	size_t i, kept = 0, used = 0;

	index_full = 1;
	memcpy(index_only, only.bytes, only.length);
	index_only_length = only.length;
	for (i = 0; i < index_count; i++) {
		IndexEntry entry = index_entries[i];
		Name name = {index_names + entry.name_at, entry.length};

		if (!names_alike(name, only))
			continue;
		memmove(index_names + used, name.bytes, name.length);
		entry.name_at = used;
		index_entries[kept++] = entry;
		used += name.length;
	}
	index_count = kept;
	index_names_used = used;
}

// Weighs one entry against the folder picked so far (folder: the names asked
// for, all but the file's) and records it when it lies in that folder.
static void index_entry(long long number, const Name *names, size_t count, int regular,
			const Name *folder, size_t depth, Name file)
{
	size_t matched = 0, i;

	while (matched < depth && matched < count && names_alike(names[matched], folder[matched]))
		matched++;
	for (i = 0; i < matched && i < chosen_count; i++)
		if (!names_same(names[i], chosen[i]))
			break;
	if (i < matched && i < chosen_count) {
		if (!name_beats(names[i], chosen[i], folder[i]))
			return;
		chosen_count = 0;	// a better folder: what was recorded lies elsewhere
		index_count = 0;
		index_names_used = 0;
	}
	if (matched > chosen_count) {
		size_t used = 0;

		for (i = 0; i < matched; i++) {
			memcpy(chosen_bytes + used, names[i].bytes, names[i].length);
			chosen[i].bytes = chosen_bytes + used;
			chosen[i].length = names[i].length;
			used += names[i].length;
		}
		chosen_count = matched;
	}
	if (matched < depth || count <= depth)
		return;
	// In the folder: a file, or a name that a folder or link holds.
	Name name = names[depth];
	int is_file = regular && count == depth + 1;

	if (index_full && !names_alike(name, Name{index_only, index_only_length}))
		return;
	if (!index_add(number, name, is_file)) {
		index_keep_only(file);
		if (names_alike(name, file))
			index_add(number, name, is_file);
	}
}

// One pass over the archive's headers for the folder of the names asked for.
static void build_index(const char *path, const Name *names, size_t count)
{
	Name entry_names[deepest + 1];
	struct archive_entry *entry;
	size_t folder_length = (size_t)(names[count - 1].bytes - path);

	index_built = 0;
	index_count = 0;
	index_names_used = 0;
	index_full = 0;
	chosen_count = 0;
	if (folder_length >= sizeof index_folder || !start_reader())
		return;
	memcpy(index_folder, path, folder_length);
	index_folder[folder_length] = '\0';
	int iso = 0;

	while (next_entry(&entry)) {
		const char *entry_name = entry_path(entry);
		size_t entry_count;

		if (entry_name == NULL)
			continue;
		iso = (archive_format(reader) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ISO9660;
		entry_count = split_entry_path(entry_name, entry_names, deepest + 1, iso);
		index_entry(reader_entry, entry_names, entry_count,
			    archive_entry_filetype(entry) == AE_IFREG || archive_entry_hardlink(entry) != NULL,
			    names, count - 1, names[count - 1]);
	}
	check_iso_size();
	// A damaged archive has been reported; what came before the damage stays.
	index_built = 1;
}

static int index_serves(const char *path, const Name *names, size_t count)
{
	size_t folder_length = (size_t)(names[count - 1].bytes - path);

	return index_built && strlen(index_folder) == folder_length &&
	       memcmp(index_folder, path, folder_length) == 0 &&
	       (!index_full || names_alike(names[count - 1], Name{index_only, index_only_length}));
}

// The entry that the name rule picks for file in the indexed folder, or -1.
// Of entries with the very same name the last counts, as when unpacking.
static long long index_look_up(Name file)
{
	const IndexEntry *best = NULL;
	size_t i;

	for (i = 0; i < index_count; i++) {
		const IndexEntry *entry = &index_entries[i];
		Name name = {index_names + entry->name_at, entry->length};

		if (!names_alike(name, file))
			continue;
		if (best == NULL || names_same(name, Name{index_names + best->name_at, best->length}) ||
		    name_beats(name, Name{index_names + best->name_at, best->length}, file))
			best = entry;
	}
	return best != NULL && best->regular ? best->number : -1;
}

// The stream over one entry's bytes. One question file is open at a time, as
// the lister reads them.
static struct {
	const char *bytes;	// what is left of the block in hand
	size_t left;
	long long at;		// offset in the file of the next byte handed out
	long long hole;		// zeros before bytes, where a sparse file has a gap
	int ended;
	int error;		// errno of a failed read, given again for every read
} entry_stream;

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
		entry_stream.error = image_read_error != 0 ? image_read_error : EIO;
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

static ssize_t read_entry(void *, char *to, size_t size)
{
	return take_bytes(to, size);
}

static FILE *entry_file;	// the stream open_entry gave out, until it is closed

static int close_entry(void *)
{
	entry_file = NULL;
	return 0;
}

int read_image_question_file(FILE *file, char *buffer, size_t size, int *error, size_t *got)
{
	ssize_t taken;

	// ftello asks seek_entry, less what the stream holds unread: when the
	// two agree, nothing is held, and the next bytes may bypass it.
	if (file == NULL || file != entry_file || ftello(file) != entry_stream.at)
		return 0;
	taken = take_bytes(buffer, size);
	if (taken < 0) {
		*error = errno;
		taken = 0;
	} else if ((size_t)taken < size && entry_stream.error != 0) {
		*error = entry_stream.error;
	}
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

// Opens a stream over entry number, moving the reader there.
static FILE *open_entry(long long number)
{
	cookie_io_functions_t functions = {read_entry, NULL, seek_entry, close_entry};
	struct archive_entry *entry = NULL;

	if (reader == NULL || reader_stuck || reader_entry >= number)
		if (!start_reader())
			return NULL;
	while (reader_entry < number)
		if (!next_entry(&entry))
			return NULL;
	// A hard link without bytes of its own (tar, or an ISO image whose
	// files share their data) takes them from the entry it names, which
	// comes before it.
	const char *target = archive_entry_hardlink(entry);

	if (target != NULL && archive_entry_size(entry) == 0) {
		static char link_target[PATH_MAX];
		const char *path;

		if (strlen(target) >= sizeof link_target)
			return NULL;
		strcpy(link_target, target);
		if (!start_reader())
			return NULL;
		do
			if (!next_entry(&entry))
				return NULL;
		while ((path = entry_path(entry)) == NULL || strcmp(path, link_target) != 0 ||
		       archive_entry_hardlink(entry) != NULL);
	}
	memset(&entry_stream, 0, sizeof entry_stream);
	// The first block now, so that an entry that cannot be read at all
	// (encrypted, in a method libarchive lacks, cut off) is told as the
	// image's fault, with libarchive's reason.
	take_block();
	if (entry_stream.error != 0) {
		report_image(archive_error_string(reader));
		return NULL;
	}
	FILE *file = fopencookie(NULL, "rb", functions);

	if (file == NULL)
		report_error(image_path, errno);
	entry_file = file;
	return file;
}

void forget_image()
{
	if (reader != NULL)
		archive_read_free(reader);
	reader = NULL;
	if (image_fd >= 0)
		close(image_fd);
	image_fd = -1;
	image_path[0] = '\0';
	image_broken = 0;
	image_reported = 0;
	index_built = 0;
}

int open_image_question_file(const char *path, FILE **file)
{
	const char *image;
	struct stat st;
	Name names[deepest];
	size_t count;
	long long number;

	if (path[0] == '\0' || path[1] != ':' || (image = drive_image(path[0])) == NULL)
		return 0;

	*file = NULL;
	if (strcmp(image, image_path) != 0) {
		forget_image();
		if (strlen(image) >= sizeof image_path) {
			report_error(image, ENAMETOOLONG);
			image_broken = 1;
			return 1;
		}
		strcpy(image_path, image);
	}
	if (image_broken)
		return 1;
	if (image_fd < 0) {
		image_fd = open(image_path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
		if (image_fd < 0) {
			report_error(image_path, errno);
			image_broken = 1;
			return 1;
		}
		image_size = fstat(image_fd, &st) == 0 ? (long long)st.st_size : 0;
	}
	count = strlen(path) < sizeof index_folder ? split_wanted(path + 2, names) : 0;
	if (count == 0)
		return 1;
	if (!index_serves(path + 2, names, count))
		build_index(path + 2, names, count);
	number = index_look_up(names[count - 1]);
	if (number >= 0)
		*file = open_entry(number);
	return 1;
}

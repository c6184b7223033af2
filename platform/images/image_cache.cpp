// SPDX-License-Identifier: ISC
// The bytes of small files kept from the index pass over a compressed
// archive. Such an archive can only be read from its top, so a file that
// lies before the last one read would cost another pass over everything
// before it, decompressed again; the files of the question folder are
// small, and are kept instead, up to a bound.

#include <archive.h>
#include <archive_entry.h>
#include <stdlib.h>
#include <string.h>

#include "image_reader.h"

static const size_t cache_bound = 32u << 20;
static char *cache;	// cache_bound bytes once needed: untouched room costs nothing
static size_t cache_used;
struct Kept {
	long long number;
	size_t at, size;
};
static Kept kept[4096];
static size_t kept_count;

void forget_cache()
{
	cache_used = 0;
	kept_count = 0;
}

int cache_entry(struct archive_entry *entry)
{
	const void *bytes;
	size_t size, at;
	la_int64_t offset;
	long long length = archive_entry_size(entry);
	int result;

	if (archive_filter_count(reader) < 2 && archive_format(reader) != ARCHIVE_FORMAT_7ZIP)
		return 0;	// read again from the top by seeking: nothing to keep
	if (!archive_entry_size_is_set(entry) || length < 0 || kept_count == sizeof kept / sizeof kept[0] ||
	    (unsigned long long)length > cache_bound - cache_used)
		return 0;
	if (cache == NULL && (cache = (char *)malloc(cache_bound)) == NULL)
		return 0;
	at = cache_used;
	memset(cache + at, 0, (size_t)length);	// the gaps of a sparse file
	while ((result = archive_read_data_block(reader, &bytes, &size, &offset)) == ARCHIVE_OK) {
		if (offset < 0 || offset > length || size > (size_t)(length - offset))
			return 0;	// more than its size said: the stream will tell
		memcpy(cache + at + offset, bytes, size);
	}
	if (result != ARCHIVE_EOF)
		return 0;
	kept[kept_count++] = Kept{reader_entry, at, (size_t)length};
	cache_used += (size_t)length;
	return 1;
}

const char *cached_entry(long long number, size_t *size)
{
	for (size_t i = 0; i < kept_count; i++)
		if (kept[i].number == number) {
			*size = kept[i].size;
			return cache + kept[i].at;
		}
	return NULL;
}

// SPDX-License-Identifier: ISC
// The index of an image's paths, as image_index.cpp records them in one pass
// and the archive drive (archive_drive.cpp) lists its folders from it.

#ifndef PAVEND_IMAGE_INDEX_H
#define PAVEND_IMAGE_INDEX_H

#include <stddef.h>
#include <stdint.h>

#include "image_names.h"
#include "image_reader.h"

enum Kind : unsigned char { kind_file, kind_folder, kind_link, kind_other };

// A path as unpacking would leave it: the last entry of it counts.
struct Indexed {
	uint32_t path_at;	// in the index's pool: its names joined by '/'
	uint32_t path_length;
	uint32_t target_at;	// a link's target, as the archive gives it
	uint32_t target_length;
	uint32_t file;		// a file's place among the files (what hard links share)
	Kind kind;
};

const size_t deepest_entry = 64;	// names in an entry's path that are kept

// Makes sure the index serves the names asked for (count of them), with a
// pass over the image when it does not. Returns 0 when there is no index.
int index_ready(const Name *wanted, size_t count);
size_t index_count();
const Indexed *index_item(size_t i);
const char *index_text(size_t at);	// of the pool
// The path's item, or NULL.
const Indexed *index_path(const char *path, size_t length);
// The entry that holds a file's bytes.
const FoundFile *index_file(const Indexed *item);

#endif

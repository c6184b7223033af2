// SPDX-License-Identifier: ISC
// The paths of an image as unpacking it (as bsdtar -x does) would leave
// them: the last entry of a path wins; a hard link shares its target's file,
// and bytes that come with a link are the bytes of every name of the file.
//
// One pass over the headers records every path while the index has room.
// Past that bound it keeps only the paths that a walk to the question files
// can take: those whose every name is one of the path asked for (in any
// case), a question file's, or one that a link's target holds; every link,
// kept or not, adds its target's names. A path passed over is wanted after
// all only where a later link holds the name it was passed over for: then,
// and only then, a second pass knows every name from its start. A bound met
// while only the ways are kept is one line: the image is too crowded.

#include <archive.h>
#include <archive_entry.h>
#include <string.h>

#include "image_index.h"

static const size_t most_paths = 256 * 1024;
static Indexed indexed[most_paths];
static size_t indexed_count;
// The paths' text, and room to copy what is kept into once past the bound.
static const size_t pool_size = 8 << 20;
static char pools[2][pool_size];
static char *pool = pools[0];
static size_t pool_used;
// For each file (what hard links share), the entry that holds its bytes,
// and how many paths name it.
static FoundFile file_data[most_paths];
static uint32_t file_names[most_paths];
static size_t file_count;
// Paths by their hash: indexed's place plus one, 0 where free.
static uint32_t slots[2 * most_paths];

static int index_built;
static int pruning;		// past the bound: only the ways are kept
static int passed_over;		// a path was passed over
static int look_again;		// ... for a name that a later link holds

// The names of the path asked for, and its folders (the names before a
// question file's), kept for the passes.
static char wanted_text[1024];
static Name wanted_names[deepest];
static size_t wanted_count, folder_count;


void forget_index()
{
	index_built = 0;
}

static uint32_t hash_of(const char *bytes, size_t length)
{
	uint32_t hash = 2166136261u;

	while (length-- > 0)
		hash = (hash ^ (unsigned char)*bytes++) * 16777619u;
	return hash;
}

// The slot of path: where it is, or where it would go.
static uint32_t *slot_of(const char *path, size_t length)
{
	const size_t size = sizeof slots / sizeof slots[0];
	size_t at = hash_of(path, length) & (size - 1);

	for (; slots[at] != 0; at = (at + 1) & (size - 1)) {
		const Indexed *other = &indexed[slots[at] - 1];

		if (other->path_length == length && memcmp(pool + other->path_at, path, length) == 0)
			break;
	}
	return &slots[at];
}

static Indexed *find_path(const char *path, size_t length)
{
	uint32_t *slot = slot_of(path, length);

	return *slot != 0 ? &indexed[*slot - 1] : NULL;
}

static uint32_t pool_add(const char *bytes, size_t length)
{
	memcpy(pool + pool_used, bytes, length);
	pool_used += length;
	return (uint32_t)(pool_used - length);
}

// Joins names with '/' into out (room bytes). Returns the length, or 0 when
// it does not fit or holds "..", which never names anything in an archive.
static size_t join(const Name *names, size_t count, char *out, size_t room)
{
	size_t length = 0, i;

	for (i = 0; i < count; i++) {
		if (names[i].length == 2 && names[i].bytes[0] == '.' && names[i].bytes[1] == '.')
			return 0;
		if (length + names[i].length + 1 > room)
			return 0;
		if (i != 0)
			out[length++] = '/';
		memcpy(out + length, names[i].bytes, names[i].length);
		length += names[i].length;
	}
	return length;
}

static int on_a_way(Name name)
{
	for (size_t i = 0; i < wanted_count; i++)
		if (names_alike(name, wanted_names[i]))
			return 1;
	return question_place(name) >= 0 || is_link_name(name);
}

// The first name of path (names joined by '/') that no way takes; one of
// length 0 when ways may take them all.
static Name off_the_ways(const char *path, size_t length)
{
	size_t at = 0;

	while (at < length) {
		const char *slash = (const char *)memchr(path + at, '/', length - at);
		size_t end = slash != NULL ? (size_t)(slash - path) : length;
		Name name = {path + at, end - at};

		if (!on_a_way(name))
			return name;
		at = end + 1;
	}
	return Name{path, 0};
}

static void pass_over(Name name)
{
	passed_over = 1;
	// No room to note it: any later link name may be the one.
	if (!note_passed_over(name))
		look_again = 1;
}

// The names of a link's target, for the ways. 0 when there is no room.
static int add_target_names(const char *target)
{
	const size_t most_names = 256;	// as many as a walk takes at once
	Name names[most_names];
	size_t count = split_entry_path(target, names, most_names);

	if (count > most_names)
		return 1;	// more than a walk follows: it names nothing
	for (size_t i = 0; i < count; i++) {
		int added = names[i].length == 2 && names[i].bytes[0] == '.' && names[i].bytes[1] == '.'
				    ? 0 : add_link_name(names[i]);

		if (added < 0)
			return 0;
		if (added == 2)
			look_again = 1;
	}
	return 1;
}

// How much the cache wants a file of these names: its place in the listing
// in the folder asked for, question_files more elsewhere, -1 for no
// question file.
static int want_of(const Name *names, size_t count)
{
	int place = question_place(names[count - 1]);

	if (place < 0)
		return -1;
	if (count != folder_count + 1)
		return question_files + place;
	for (size_t i = 0; i < folder_count; i++)
		if (!names_alike(names[i], wanted_names[i]))
			return question_files + place;
	return place;
}

// One path fewer names its file: a file that no path names has bytes that
// are never asked for.
static void unname(uint32_t file)
{
	if (--file_names[file] == 0)
		cache_forget(file_data[file].number);
}

// Records the entry that the reader stands at; *want is how much the cache
// wants its bytes (-1: not at all). Returns 0 when the index is full.
static int index_entry(struct archive_entry *entry, int *want)
{
	static char path[4096], target[4096];
	Name names[deepest_entry];
	const char *name = entry_path(entry);
	const char *hard_link = archive_entry_hardlink(entry);
	const char *symlink = NULL;
	size_t count, length, target_length = 0, symlink_length = 0;
	int type = archive_entry_filetype(entry);
	Indexed item = {};

	*want = -1;
	if (name == NULL)
		return 1;
	count = split_entry_path(name, names, deepest_entry);
	if (count == 0 || count > deepest_entry || (length = join(names, count, path, sizeof path)) == 0)
		return 1;
	if (hard_link != NULL) {
		Name target_names[deepest_entry];
		size_t target_count = split_entry_path(hard_link, target_names, deepest_entry);

		target_length = target_count <= deepest_entry
					? join(target_names, target_count, target, sizeof target) : 0;
		if (target_length != 0 && !add_target_names(hard_link))
			return 0;
	} else if (type == AE_IFLNK) {
		symlink = archive_entry_symlink(entry);
		if (symlink == NULL)
			symlink = archive_entry_symlink_utf8(entry);
		symlink_length = symlink != NULL ? strlen(symlink) : 0;
		// Longer than a path can be, it names nothing: nothing to keep.
		if (symlink_length >= sizeof target)
			symlink_length = 0;
		else if (symlink != NULL && !add_target_names(symlink))
			return 0;
	}
	if (pruning) {
		Name off = off_the_ways(path, length);

		if (off.length != 0) {
			pass_over(off);
			return 1;
		}
	}
	uint32_t *slot = slot_of(path, length);
	int has_bytes = archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0;
	int brings_bytes = 0, new_file = 0;

	if (hard_link != NULL) {
		// Its target's file, and the target's bytes unless it brings its own.
		const Indexed *linked = target_length != 0 ? find_path(target, target_length) : NULL;

		if (linked != NULL && linked->kind == kind_file) {
			item.kind = kind_file;
			item.file = linked->file;
			brings_bytes = has_bytes;
		} else if (linked != NULL && linked->kind == kind_link && !has_bytes) {
			// A hard link to a symbolic link is that link again, read
			// from its own folder, as unpacking on Linux leaves it. Its
			// own copy of the target, so that keeping the ways never
			// needs more room than the pool had.
			item.kind = kind_link;
			symlink = pool + linked->target_at;
			symlink_length = linked->target_length;
		} else {
			item.kind = has_bytes ? kind_file : kind_other;
			new_file = has_bytes;
		}
	} else if (type == AE_IFREG) {
		item.kind = kind_file;
		new_file = 1;
	} else {
		item.kind = type == AE_IFDIR ? kind_folder : type == AE_IFLNK && symlink != NULL ? kind_link
											: kind_other;
	}
	// Room for all of it, before anything changes.
	size_t text = (*slot == 0 ? length : 0) + (item.kind == kind_link ? symlink_length : 0);

	if ((*slot == 0 && indexed_count == most_paths) || pool_size - pool_used < text ||
	    (new_file && file_count == most_paths))
		return 0;
	if (new_file) {
		item.file = (uint32_t)file_count++;
		file_names[item.file] = 0;
		brings_bytes = 1;
	}
	if (item.kind == kind_link) {
		item.target_at = pool_add(symlink, symlink_length);
		item.target_length = (uint32_t)symlink_length;
	}
	if (item.kind == kind_file)
		file_names[item.file]++;
	if (*slot != 0) {
		// The same path again: the later entry is what unpacking leaves.
		Indexed *old = &indexed[*slot - 1];
		Indexed was = *old;

		item.path_at = was.path_at;
		item.path_length = was.path_length;
		*old = item;
		if (was.kind == kind_file)
			unname(was.file);
	} else {
		item.path_at = pool_add(path, length);
		item.path_length = (uint32_t)length;
		indexed[indexed_count] = item;
		*slot = (uint32_t)++indexed_count;
	}
	if (brings_bytes) {
		FoundFile *data = &file_data[item.file];

		// Bytes that came before with another name of the file are no
		// one's now.
		if (!new_file && data->number != reader_entry)
			cache_forget(data->number);
		*data = FoundFile{reader_entry, archive_entry_size(entry), entry_headers_at(),
				  want_of(names, count), reader_warning};
		*want = data->want;
	}
	return 1;
}

static void clear_slots()
{
	// Only slots that were used, so that untouched pages stay untouched; the
	// last first, so that each is found where it was put.
	for (size_t i = indexed_count; i-- > 0;) {
		const Indexed *item = &indexed[i];

		*slot_of(pool + item->path_at, item->path_length) = 0;
	}
}

static void clear_index()
{
	clear_slots();
	indexed_count = 0;
	pool = pools[0];
	pool_used = 0;
	file_count = 0;
}

// Past the bound: only the paths that ways take stay, copied to the other
// pool; their files are numbered again in the order they had.
static void keep_the_ways()
{
	char *from = pool;
	uint32_t *renumbered = slots;	// scratch until the slots are made again
	size_t kept = 0, files = 0;

	clear_slots();
	for (size_t i = 0; i < indexed_count; i++)
		if (indexed[i].kind == kind_file &&
		    off_the_ways(from + indexed[i].path_at, indexed[i].path_length).length == 0)
			renumbered[indexed[i].file] = 1;
	for (size_t f = 0; f < file_count; f++) {
		if (renumbered[f] == 0) {
			if (file_names[f] != 0)
				cache_forget(file_data[f].number);
			continue;
		}
		file_data[files] = file_data[f];
		file_names[files] = 0;
		renumbered[f] = (uint32_t)++files;
	}
	pool = from == pools[0] ? pools[1] : pools[0];
	pool_used = 0;
	for (size_t i = 0; i < indexed_count; i++) {
		Indexed item = indexed[i];
		Name off = off_the_ways(from + item.path_at, item.path_length);

		if (off.length != 0) {
			pass_over(off);
			continue;
		}
		item.path_at = pool_add(from + item.path_at, item.path_length);
		if (item.kind == kind_link)
			item.target_at = pool_add(from + item.target_at, item.target_length);
		if (item.kind == kind_file) {
			item.file = renumbered[item.file] - 1;
			file_names[item.file]++;
		}
		indexed[kept++] = item;
	}
	memset(renumbered, 0, file_count * sizeof renumbered[0]);
	file_count = files;
	indexed_count = kept;
	for (size_t i = 0; i < kept; i++)
		*slot_of(pool + indexed[i].path_at, indexed[i].path_length) = (uint32_t)(i + 1);
	pruning = 1;
}

static void too_crowded()
{
	report_image("too crowded: more than 262144 paths or 8 MiB of names on the ways to its "
		     "question files");
	image_drive.broken = 1;
}

// One pass over the archive's headers. Returns 0 after a line that ends the
// reading of the image.
static int index_pass()
{
	struct archive_entry *entry;
	long long entries = 0;

	clear_index();
	passed_over = 0;
	look_again = 0;
	if (!start_reader())
		return 0;
	while (next_entry(&entry)) {
		int want;

		entries++;
		if (!index_entry(entry, &want)) {
			if (!pruning)
				keep_the_ways();
			if (!index_entry(entry, &want)) {
				too_crowded();
				return 0;
			}
		}
		if (want >= 0 && want % question_files >= asked_place)
			cache_entry(entry, reader_entry, want);
	}
	if (image_drive.broken)
		return 0;
	if (!reader_stuck)
		check_whole_pass(entries);
	// A damaged archive has been reported; what came before the damage stays.
	return !image_drive.broken;
}

static void build_index()
{
	index_built = 0;
	pruning = 0;
	forget_names();
	forget_cache();
	if (!index_pass())
		return;
	if (passed_over && look_again) {
		pruning = 1;	// knowing every name from the start
		if (!index_pass())
			return;
	}
	index_built = 1;
}

// Whether the ways of the index take every name of the path asked for.
static int ways_take(const Name *wanted, size_t count)
{
	for (size_t i = 0; i < count; i++) {
		int taken = question_place(wanted[i]) >= 0;

		for (size_t j = 0; j < wanted_count && !taken; j++)
			taken = names_alike(wanted[i], wanted_names[j]);
		if (!taken)
			return 0;
	}
	return 1;
}

static void keep_wanted(const Name *wanted, size_t count)
{
	size_t used = 0;

	wanted_count = 0;
	for (size_t i = 0; i < count && used + wanted[i].length <= sizeof wanted_text; i++) {
		memcpy(wanted_text + used, wanted[i].bytes, wanted[i].length);
		wanted_names[wanted_count++] = Name{wanted_text + used, wanted[i].length};
		used += wanted[i].length;
	}
	folder_count = wanted_count;
	if (folder_count != 0 && question_place(wanted_names[folder_count - 1]) >= 0)
		folder_count--;
}

int index_ready(const Name *wanted, size_t count)
{
	if (!index_built || !ways_take(wanted, count)) {
		keep_wanted(wanted, count);
		build_index();
	}
	return index_built;
}

int index_want(struct archive_entry *entry)
{
	static char path[4096];
	Name names[deepest_entry];
	const char *name = entry_path(entry);
	size_t count = name != NULL ? split_entry_path(name, names, deepest_entry) : 0, length;
	const Indexed *item;

	if (count == 0 || count > deepest_entry || (length = join(names, count, path, sizeof path)) == 0 ||
	    (item = find_path(path, length)) == NULL || item->kind != kind_file ||
	    file_data[item->file].number != reader_entry)
		return -1;
	return file_data[item->file].want;
}

size_t index_count()
{
	return indexed_count;
}

const Indexed *index_item(size_t i)
{
	return &indexed[i];
}

const char *index_text(size_t at)
{
	return pool + at;
}

const Indexed *index_path(const char *path, size_t length)
{
	return find_path(path, length);
}

const FoundFile *index_file(const Indexed *item)
{
	return &file_data[item->file];
}

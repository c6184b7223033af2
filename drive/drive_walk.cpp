// SPDX-License-Identifier: ISC
// The walk down a DOS path, for every drive: each name found by the
// spelling rule in its folder, and links inside an image followed as
// unpacking on Linux leaves them. A relative target is followed from the
// link's folder, spelt exactly; an absolute one, or one that climbs above
// the top, names nothing (never a host path); a chain is given up after as
// many links as Linux follows, with a line. The question folder is walked
// once a run, and each file then takes one look-up of its own name.

#include <errno.h>
#include <string.h>

#include "drive.h"
#include "drive_spelling.h"
#include "drive_text.h"

const int most_links = 40;		// as Linux follows in one path
const size_t deepest_walk = 64;		// folders below the top
const size_t most_steps = 256;		// names left to look up at once
const size_t longest_name = 255;

// Where the walk stands: the folders from the top down, and their path in
// the drive's spelling.
struct Level {
	unsigned long long node;
	size_t path_end;
};

struct Walk {
	Level levels[deepest_walk + 1];
	size_t depth;
	char path[4096];
	int links;
};

// A name left to look up: by the spelling rule, or exactly (from a link).
struct Step {
	const char *bytes;
	size_t length;
	int exact;
};

// The entry a folder's listing gives for the name looked up.
struct Choice {
	const char *wanted;
	size_t length;
	int exact;
	int found;
	DriveEntry entry;
	char name[longest_name + 1];
	char target[4096];
};

static Walk walk;
// The walk down the question folder, kept for the files in it.
static Walk folder_walk;
static const Drive *folder_drive;
static char folder_dos[256];
static int folder_result = drive_missing;
// The targets of the links being followed, whose names wait in the steps.
static char targets[most_links * 256];
static size_t targets_used;

static int take(void *context, const DriveEntry *entry)
{
	Choice *choice = (Choice *)context;

	if (!spelling_matches(entry->name, entry->name_length, choice->wanted, choice->length, choice->exact))
		return 0;
	if (choice->found && !spelling_beats(entry->name, choice->name, choice->wanted, choice->length))
		return 0;
	choice->entry = *entry;
	memcpy(choice->name, entry->name, entry->name_length);
	choice->name[entry->name_length] = '\0';
	choice->entry.name = choice->name;
	choice->entry.target = NULL;
	if (entry->kind == entry_link) {
		// Longer than a path can be: it names nothing.
		if (entry->target_length < sizeof choice->target && entry->target != NULL) {
			memcpy(choice->target, entry->target, entry->target_length);
			choice->entry.target = choice->target;
		} else {
			choice->entry.target_length = 0;
		}
	}
	choice->found = 1;
	return 0;
}

static void set_path(Drive *drive, size_t end)
{
	walk.path[end] = '\0';
	drive->path = walk.path;
}

static int append_name(const char *name, size_t length)
{
	size_t end = walk.levels[walk.depth].path_end;
	size_t at = end != 0 ? end + 1 : 0;

	if (at + length >= sizeof walk.path)
		return 0;
	if (end != 0)
		walk.path[end] = '/';
	memcpy(walk.path + at, name, length);
	walk.path[at + length] = '\0';
	return 1;
}

static void report_given_up(Drive *drive, const Choice *choice)
{
	DriveLine line;

	if (!append_name(choice->name, choice->length))
		return;
	line_start(&line);
	line_text(&line, walk.path);
	line_text(&line, ": ");
	line_text(&line, strerror(ELOOP));
	drive->reports->report_message(drive->shown, line.text);
}

// Pushes the names of a link's target, to be looked up next, exactly.
static int push_target(Step *steps, size_t *left, const Choice *choice)
{
	const char *target = choice->entry.target;
	size_t length = choice->entry.target_length, at, count = 0;
	char *kept = targets + targets_used;
	Step names[most_steps];

	if (length > sizeof targets - targets_used)
		return 0;
	memcpy(kept, target, length);
	targets_used += length;
	for (at = 0; at < length;) {
		size_t end = at;

		while (end < length && kept[end] != '/')
			end++;
		if (end != at) {
			if (count == most_steps)
				return 0;
			names[count++] = Step{kept + at, end - at, 1};
		}
		at = end + 1;
	}
	if (*left + count > most_steps)
		return 0;
	while (count > 0)
		steps[(*left)++] = names[--count];
	return 1;
}

// Walks the steps (the last first) on from where walk stands. On drive_found
// *found is what the last name names, a folder when it ended on one.
static int go(Drive *drive, Step *steps, size_t left, DriveEntry *found)
{
	while (left > 0) {
		Step step = steps[--left];
		Choice choice;

		if (step.exact && step.length == 1 && step.bytes[0] == '.')
			continue;
		if (step.exact && step.length == 2 && step.bytes[0] == '.' && step.bytes[1] == '.') {
			if (walk.depth == 0)
				return drive_missing;	// above the top: outside the drive
			walk.depth--;
			continue;
		}
		if (step.length > longest_name)
			return drive_missing;
		choice.wanted = step.bytes;
		choice.length = step.length;
		choice.exact = step.exact;
		choice.found = 0;
		set_path(drive, walk.levels[walk.depth].path_end);
		if (drive->kind->list(drive, walk.levels[walk.depth].node, step.bytes, step.length, take,
				      &choice) != 0 ||
		    drive->broken || drive->pending)
			return drive_failed;
		if (!choice.found)
			return drive_missing;
		if (choice.entry.kind == entry_link) {
			if (++walk.links > most_links) {
				report_given_up(drive, &choice);
				return drive_failed;
			}
			if (choice.entry.target_length == 0 || choice.entry.target[0] == '/' ||
			    !push_target(steps, &left, &choice))
				return drive_missing;
			continue;
		}
		if (!append_name(choice.name, choice.length))
			return drive_missing;
		if (choice.entry.kind != entry_folder) {
			if (left != 0)
				return drive_missing;
			*found = choice.entry;
			drive->path = walk.path;
			return drive_found;
		}
		// A folder: the walk stands in it, for the names after it.
		if (walk.depth == deepest_walk)
			return drive_missing;
		if (choice.entry.node != 0)
			for (size_t i = 0; i <= walk.depth; i++)
				if (walk.levels[i].node == choice.entry.node) {
					drive_damage(drive, "its directories loop");
					return drive_failed;
				}
		walk.depth++;
		walk.levels[walk.depth].node = choice.entry.node;
		walk.levels[walk.depth].path_end = strlen(walk.path);
	}
	memset(found, 0, sizeof *found);
	found->kind = entry_folder;
	found->node = walk.levels[walk.depth].node;
	set_path(drive, walk.levels[walk.depth].path_end);
	return drive_found;
}

// Steps for the '\'-separated names of dos (length bytes), the last first.
static size_t dos_steps(const char *dos, size_t length, Step *steps)
{
	size_t count = 0, at = length;

	while (at > 0) {
		size_t end = at;

		while (at > 0 && dos[at - 1] != '\\')
			at--;
		if (end != at) {
			if (count == most_steps)
				return most_steps + 1;
			steps[count++] = Step{dos + at, end - at, 0};
		}
		if (at > 0)
			at--;
	}
	return count;
}

static int walk_from_top(Drive *drive, const char *dos, size_t length, DriveEntry *found)
{
	Step steps[most_steps];
	size_t count = dos_steps(dos, length, steps);

	walk.depth = 0;
	walk.levels[0].node = drive->root;
	walk.levels[0].path_end = 0;
	walk.links = 0;
	targets_used = 0;
	if (drive->broken || drive->pending)
		return drive_failed;
	if (count > most_steps)
		return drive_missing;
	return go(drive, steps, count, found);
}

void drive_begin(Drive *drive)
{
	drive->path = "";
	drive->broken = 0;
	drive->reported = 0;
	drive->pending = 0;
	folder_drive = NULL;
}

int drive_find(Drive *drive, const char *dos_path, DriveEntry *found)
{
	size_t length = strlen(dos_path), folder_length = length;
	const char *name;
	DriveEntry folder;
	Step steps[most_steps];	// room for the targets of links that follow
	int result;

	while (folder_length > 0 && dos_path[folder_length - 1] != '\\')
		folder_length--;
	name = dos_path + folder_length;
	if (folder_drive != drive || folder_length >= sizeof folder_dos ||
	    memcmp(folder_dos, dos_path, folder_length) != 0 || folder_dos[folder_length] != '\0') {
		result = walk_from_top(drive, dos_path, folder_length, &folder);
		if (result == drive_found && folder.kind != entry_folder)
			result = drive_missing;
		// Bytes still to come are no answer: the page walks again.
		if (drive->pending)
			return drive_failed;
		folder_drive = folder_length < sizeof folder_dos ? drive : NULL;
		memcpy(folder_dos, dos_path, folder_length);
		folder_dos[folder_length < sizeof folder_dos ? folder_length : 0] = '\0';
		folder_result = result;
		folder_walk = walk;
	}
	if (folder_result != drive_found)
		return folder_result;
	walk = folder_walk;
	targets_used = 0;
	steps[0] = Step{name, strlen(name), 0};
	if (steps[0].length == 0)
		return drive_missing;
	result = go(drive, steps, 1, found);
	if (result == drive_found && found->kind != entry_file)
		return drive_missing;
	return result;
}

int drive_open(Drive *drive, const DriveEntry *found, DriveFile *file)
{
	memset(file, 0, sizeof *file);
	file->stored_at = -1;
	file->entry = *found;
	file->entry.name = NULL;
	file->entry.target = NULL;
	drive->path = walk.path;
	return drive->kind->open(drive, file);
}

int drive_reach(Drive *drive, const char *dos_path, char *reached, size_t size, const char **missing)
{
	size_t length = strlen(dos_path), end = 0;
	DriveEntry entry;

	*missing = NULL;
	reached[0] = '\0';
	while (end < length) {
		size_t next = end;
		int result;

		while (next < length && dos_path[next] == '\\')
			next++;
		if (next == length)
			break;
		while (next < length && dos_path[next] != '\\')
			next++;
		result = walk_from_top(drive, dos_path, next, &entry);
		if (result == drive_failed)
			return drive_failed;
		if (result != drive_found || entry.kind != entry_folder) {
			*missing = dos_path + end + (dos_path[end] == '\\');
			return drive_missing;
		}
		if (strlen(walk.path) >= size)
			return drive_missing;
		memcpy(reached, walk.path, strlen(walk.path) + 1);
		end = next;
	}
	return drive_found;
}

// The folders of the top, kept from its listing for the walks below them.
struct Below {
	char names[4096];
	size_t used, count;
	size_t starts[64];
};

static int take_folder(void *context, const DriveEntry *entry)
{
	Below *below = (Below *)context;

	if (entry->kind != entry_folder || below->count == sizeof below->starts / sizeof below->starts[0] ||
	    below->used + entry->name_length + 1 > sizeof below->names)
		return 0;
	below->starts[below->count++] = below->used;
	memcpy(below->names + below->used, entry->name, entry->name_length);
	below->used += entry->name_length;
	below->names[below->used++] = '\0';
	return 0;
}

int drive_find_below(Drive *drive, const char *dos_path, char *found_name, size_t size)
{
	static Below below;
	const char *best = NULL;
	DriveEntry entry;

	below.used = below.count = 0;
	drive->path = "";
	if (drive->broken || drive->pending ||
	    drive->kind->list(drive, drive->root, NULL, 0, take_folder, &below) != 0 || drive->broken)
		return drive_failed;
	for (size_t i = 0; i < below.count; i++) {
		const char *name = below.names + below.starts[i];
		Step steps[most_steps];
		size_t count = dos_steps(dos_path, strlen(dos_path), steps);

		if (count >= most_steps)
			return drive_missing;
		steps[count] = Step{name, strlen(name), 1};
		walk.depth = 0;
		walk.levels[0].node = drive->root;
		walk.levels[0].path_end = 0;
		walk.links = 0;
		targets_used = 0;
		int result = go(drive, steps, count + 1, &entry);

		if (result == drive_failed)
			return drive_failed;
		if (result == drive_found && entry.kind == entry_folder &&
		    (best == NULL || memcmp(name, best, strlen(name) + 1) < 0))
			best = name;
	}
	if (best == NULL || strlen(best) >= size)
		return drive_missing;
	memcpy(found_name, best, strlen(best) + 1);
	return drive_found;
}

// SPDX-License-Identifier: ISC
// Drives: what the path after a drive letter ("\data2\quest\qd0.dat") names,
// whatever holds the files. A drive kind (a host folder, an ISO 9660 image,
// a zip archive, an archive read by libarchive) fills one small table of
// calls: the entries of a folder, open a file, read it. The image kinds sit
// on one byte source. Above them, written once here for every build: the walk
// of the DOS path, the spelling rule, links inside an image, the question
// names and the nothing-found wording.
//
// Plain C++ over a narrow part of the C library (memcpy, memcmp, strlen,
// snprintf), so that it builds for the host, its image module and the
// page's module alike; no allocation: a kind keeps its state in its own
// program-wide variables, one drive at a time.

#ifndef PAVEND_DRIVE_H
#define PAVEND_DRIVE_H

#include <stddef.h>

// What an entry of a folder is, as unpacking would leave it.
enum DriveEntryKind { entry_file, entry_folder, entry_link, entry_other };

// One entry of a folder, as a kind gives it to the walk. name, target and
// the kind's place are valid during the call that gives it only.
struct DriveEntry {
	const char *name;	// its bytes, as the folder spells them
	size_t name_length;
	DriveEntryKind kind;
	unsigned long long node;	// the kind's own handle: a folder to list, a file to open
	long long size;			// a file's bytes
	const char *target;		// a link's target as stored ("../QD0.DAT"), else NULL
	size_t target_length;
	// The kind's own words on where a file's bytes are (an extent, a zip
	// entry's header), kept with the entry the walk chooses.
	long long place[4];
};

// What a kind hands each entry to; returns 0 to go on, 1 to stop.
typedef int (*DriveEntryCall)(void *context, const DriveEntry *entry);

// A file open for reading, in its drive's kind.
struct DriveFile {
	DriveEntry entry;	// as found (name and target no longer valid)
	long long at;		// the next byte handed out
	unsigned long crc;	// of the bytes handed out, where the kind checks one
	int error;		// errno of a failure, given again at every read after it
	int ended;
};

struct Drive;

struct DriveKind {
	const char *what;	// "ISO 9660 image", for lines that say what was read
	// Gives each entry of folder to each, in the folder's own order; wanted
	// (length bytes) is the name the walk looks for, which a kind may use to
	// give only the entries that match it ignoring ASCII case. Returns 0, or
	// -1 when the folder could not be read (a line has been reported).
	int (*list)(Drive *drive, unsigned long long folder, const char *wanted, size_t length,
		    DriveEntryCall each, void *context);
	// Opens a file entry the walk chose. 0, or -1 after a line.
	int (*open)(Drive *drive, DriveFile *file);
	// Reads on, up to size bytes; fewer only at the file's end or after a
	// failure, whose errno goes to *error (its line is the lister's).
	size_t (*read)(Drive *drive, DriveFile *file, char *buffer, size_t size, int *error);
	void (*close)(Drive *drive, DriveFile *file);
};

// Where a drive's bytes come from, for the image kinds: pread on the host,
// the page's slices of a File in the browser. read gives up to length bytes
// at offset and may give fewer (0 at the end), or -1 with *error set.
struct ByteSource {
	long (*read)(ByteSource *source, long long offset, void *buffer, size_t length, int *error);
	long long size;		// of the image
	int handle;		// the source's own (a file descriptor)
	// Inflates the raw deflate stream of compressed bytes at start: the next
	// bytes of its output from position (which only moves on, or back to 0),
	// up to length; 0 at its end, -1 with *error. NULL where there is none.
	long (*inflate)(ByteSource *source, long long start, long long compressed, long long position,
			void *buffer, size_t length, int *error);
};

// What a drive reports through: the lister's error lines, or the image
// module's borrowed ones.
struct DriveReports {
	void (*report_error)(const char *name, int error);
	void (*report_message)(const char *name, const char *message);
};

struct Drive {
	const DriveKind *kind;
	const char *shown;		// its name in lines (the folder, or the image)
	ByteSource *source;		// for the image kinds
	const DriveReports *reports;
	unsigned long long root;	// the kind's handle on its top folder
	int broken;			// damaged: nothing more is read from it this run
	int reported;			// one line about the drive is enough for a run
	int pending;			// the source is waiting for bytes it does not hold yet
};

// The results of the walk and of the readers.
enum { drive_found = 0, drive_missing = 1, drive_failed = -1 };

// Reads exactly length bytes at offset of the drive's source, trying again
// after a short read or EINTR. 1, or 0 after a line: "the image ends at byte
// N" when the source ends before, else the source's errno. A source that
// waits for bytes (the page's) sets drive->pending and says nothing.
int read_at(Drive *drive, long long offset, void *buffer, size_t length);

// One line about the drive, once a run, and the drive is broken: damage that
// ends its reading ("its directories loop").
void drive_damage(Drive *drive, const char *message);
// The same with an errno.
void drive_error(Drive *drive, int error);

// Finds what dos_path (after its drive: "\data2\quest\qd0.dat") names on the
// drive: each name by the spelling rule (drive_spelling.cpp), links followed
// inside the drive as unpacking leaves them (drive_walk.cpp). drive_found
// with *found the file entry; drive_missing when no regular file is there
// (silent unless a chain of links was given up, which has its line);
// drive_failed after a line.
int drive_find(Drive *drive, const char *dos_path, DriveEntry *found);

// Opens what drive_find found; 0, or -1 after a line.
int drive_open(Drive *drive, const DriveEntry *found, DriveFile *file);

// How far down a DOS path reaches on the drive: the names of dos_path that
// are folders there, each in the drive's spelling, joined by '/' into
// reached (size bytes), and the rest of the path from the first name that is
// missing (NULL when all are there). drive_failed after a line.
int drive_reach(Drive *drive, const char *dos_path, char *reached, size_t size,
		const char **missing);

// The line for a run that found no question file on the drive, after
// "pavend: ": "no folder data2/quest in NAME", "no folder quest in
// NAME/DATA2" or "no question files in NAME/DATA2/QUEST" (drive_reach).
// Returns 0 and leaves line empty when the drive failed as it was walked.
int drive_nothing_found(Drive *drive, const char *dos_dir, char *line, size_t size);

// Whether name (length bytes) is a question file's, "qd0.dat" to "qdX.dat",
// in any ASCII case.
int is_question_file_name(const char *name, size_t length);

#endif

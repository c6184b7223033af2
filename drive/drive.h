// SPDX-License-Identifier: ISC
// Drives: what the path after a drive letter ("\data2\quest\qd0.dat") names,
// whatever holds the files. A drive kind (a host folder, an ISO 9660 image,
// a zip archive, an archive read by libarchive) fills one small table of
// calls: the entries of a folder, open a file, read it. The image kinds sit
// on one byte source. Above them, written once here for every build: the walk
// of the DOS path, the spelling rule, links inside an image, the question
// names and the nothing-found wording.
//
// Plain C++ over a narrow part of the C library (memcpy, memcmp, strlen;
// lines built by drive_text.h, as the freestanding C library has no
// formatter), so that it builds for the host, its image module and the
// page's module alike. No allocation: a kind keeps its state in its own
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

// What a kind hands each run of a file's bytes to: length bytes of the
// image at at. Returns 0 to go on, 1 to stop.
typedef int (*DriveRunCall)(void *context, long long at, long long length);

// A file open for reading, in its drive's kind.
struct DriveFile {
	DriveEntry entry;	// as found (name and target no longer valid)
	long long at;		// the next byte handed out
	unsigned long crc;	// of the bytes handed out, where the kind checks one
	int error;		// errno of a failure, given again at every read after it
	// What failed, in words ("bad CRC"), where the kind can say better than
	// errno; the line is then told when the file is closed, after its
	// listing, whatever the lister read.
	const char *cause;
	int ended;
	// Set by the kind's open: where the file's bytes lie in the image as one
	// run (-1 where they do not, or where the kind gives its runs), and
	// whether they inflate to the file (raw deflate, of stored_length bytes),
	// for a host that moves them itself.
	long long stored_at;
	long long stored_length;
	int inflated;
	int told;		// no line is due: the lister was given error and tells
				// it, or the drive's own line told it already
};

struct Drive;

struct DriveKind {
	const char *what;	// "ISO 9660 image", for lines that say what was read
	// Gives each entry of folder to each, in the folder's own order; wanted
	// (length bytes) is the name the walk looks for, which a kind may use to
	// give only the entries that match it ignoring ASCII case; NULL asks for
	// every entry. Returns 0, or -1 when the folder could not be read (a line
	// has been reported).
	int (*list)(Drive *drive, unsigned long long folder, const char *wanted, size_t length,
		    DriveEntryCall each, void *context);
	// Opens a file entry the walk chose. 0, or -1 after a line.
	int (*open)(Drive *drive, DriveFile *file);
	// Reads on, up to size bytes; fewer only at the file's end or after a
	// failure, which sets file->error (and file->cause). It reports nothing:
	// drive_read and drive_close do, in the listing's order.
	size_t (*read)(Drive *drive, DriveFile *file, char *buffer, size_t size);
	// Lets the file go; NULL where there is nothing to let go.
	void (*close)(Drive *drive, DriveFile *file);
	// Whether a file is read to its end before it is let go: where a check
	// at its end (a CRC) covers bytes that the lister never asked for.
	int read_whole;
	// Gives each run of an open file's bytes in the image, in the file's
	// order, as its read would read them: 0 when they are all given; 1 when
	// they stop short, where its read fails with its own line (a sector
	// missing, the image's end), or each stopped; -1 after a line. NULL
	// where stored_at says it.
	int (*runs)(Drive *drive, DriveFile *file, DriveRunCall each, void *context);
};

// Where a drive's bytes come from, for the image kinds: pread on the host,
// the page's slices of a File in the browser. read gives up to length bytes
// at offset and may give fewer (0 at the end), or -1 with *error set:
// source_pending when the bytes are not at hand yet (the page's, which then
// fetches them and runs the walk again).
struct ByteSource {
	long (*read)(ByteSource *source, long long offset, void *buffer, size_t length, int *error);
	long long size;		// of the image
	int handle;		// the source's own (a file descriptor)
	// Where the structure being read ends (a directory, a central
	// directory), left by its reader before it reads a piece of it, so that
	// a source that fetches ahead may take the rest with it; 0 when none.
	long long span_end;
	// Inflates the raw deflate stream of compressed bytes at start: the next
	// bytes of its output from position (which only moves on, or back to 0),
	// up to length; 0 at its end, -1 with *error: EINVAL where the bytes are
	// no whole deflate stream, source_pending where they are still to come.
	// NULL where there is none.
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
	// Set by the walk: while a folder is listed, its path in the drive ("" for
	// the top, "DATA2/QUEST"); while a file is opened, and until the next
	// walk, the file's ("DATA2/QUEST/QD0.DAT"), in the drive's spelling.
	const char *path;
	ByteSource *source;		// for the image kinds
	const DriveReports *reports;
	// The kind's handle on its top folder. Folder handles name their folder:
	// the walk takes a folder met again on its own way down as a loop. 0 for
	// every folder where the kind does not name them (the host's folders,
	// whose system follows its own links and sees its own loops).
	unsigned long long root;
	int broken;			// damaged: nothing more is read from it this run
	int reported;			// one line about the drive is enough for a run
	int pending;			// the source is waiting for bytes it does not hold yet
};

const int source_pending = -1;

// A caller that walks for several files in one run, while the source waits
// for bytes (the page's), may set drive->pending back to 0 after each file,
// so that the next one asks for its own bytes in the same run.

// The results of the walk and of the readers.
enum { drive_found = 0, drive_missing = 1, drive_failed = -1 };

// Makes drive ready for a run of its own: nothing reported, nothing known
// of an earlier drive. Called by whoever fills it, before its kind opens it.
void drive_begin(Drive *drive);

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

// The runs of the bytes of an open file in the image, each as long as it
// can be (runs that follow one another are one), for a host that moves them
// itself: drive_complete, drive_cut_short where they stop before the file's
// end (its read then fails there, with its own line), drive_stopped when
// each stopped, or drive_failed after a line.
enum { drive_complete = 0, drive_cut_short = 1, drive_stopped = 2 };
int drive_runs(Drive *drive, DriveFile *file, DriveRunCall each, void *context);

// Reads the file on for the lister (read_question_file): size bytes, or
// fewer at its end or at a failure, whose errno goes to *error; -1 there when
// the failure has a cause of its own, which drive_close tells.
size_t drive_read(Drive *drive, DriveFile *file, char *buffer, size_t size, int *error);

// Reads the rest of the file where its kind checks one (a CRC), so that a
// fault behind the records the lister took is still told; then tells a
// failure that the lister did not, as "IMAGE: DATA2/QUEST/QD0.DAT: bad CRC",
// and lets the file go.
void drive_close(Drive *drive, DriveFile *file);

// How far down a DOS path reaches on the drive: the names of dos_path that
// are folders there, each in the drive's spelling, joined by '/' into
// reached (size bytes), and the rest of the path from the first name that is
// missing (NULL when all are there). drive_failed after a line.
int drive_reach(Drive *drive, const char *dos_path, char *reached, size_t size,
		const char **missing);

// The folder of the drive's top that holds what dos_path names, where the
// top itself does not: its name (the first by bytes of those that do) into
// below (size bytes). drive_found, drive_missing, or drive_failed after a line.
int drive_find_below(Drive *drive, const char *dos_path, char *below, size_t size);

// The line for a run that found no question file on the drive, after
// "pavend: ": "no folder data2/quest in NAME", "no folder quest in
// NAME/DATA2" or "no question files in NAME/DATA2/QUEST" (drive_reach); a
// drive whose DATA2 is one level down says where: "no folder data2/quest in
// NAME, but NAME/DISC holds one". Returns 0 and leaves line empty when the
// drive failed as it was walked.
int drive_nothing_found(Drive *drive, const char *dos_dir, char *line, size_t size);

// Whether name (length bytes) is a question file's, "qd0.dat" to "qdX.dat",
// in any ASCII case.
int is_question_file_name(const char *name, size_t length);

#endif

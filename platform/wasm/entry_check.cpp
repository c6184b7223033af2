// SPDX-License-Identifier: ISC
// A file of an image checked as the page lists it: the host feeds this
// module every byte of the file as it reads them for the listing's runs
// (inflated already where the file is deflated), and the drive's own reader
// takes them, as it would from the image: the zip reader checks the CRC-32
// of every byte and the declared size, the ISO 9660 reader where the image
// ends, each in its own words. The host reads a zip file on after the
// lister stops, to its end or to one byte past its declared size.

#include <errno.h>
#include <string.h>

#include "host_calls.h"
#include "locate.h"
#include "page_drive.h"
#include "pavend.h"

enum { feed_more = 0, feed_ended = 1, feed_failed = 2 };
enum { check_none = 0, check_as_read = 1, check_to_end = 2 };

static char incoming[64 * 1024];
// The bytes fed and not yet taken by the reader, from the file's window_at.
static char window[sizeof incoming + 4096];
static long long window_at;
static size_t held;
static int ended;

static Drive *drive;
static DriveFile file;
static int checking;
static int deflated;
static int told_whole;	// the reader's failure has its line: the lister adds none
static LocatedRecord record;
static char scratch[sizeof window];

extern "C" __attribute__((export_name("check_buffer"))) char *check_buffer()
{
	return incoming;
}

extern "C" __attribute__((export_name("check_room"))) size_t check_room()
{
	return sizeof incoming;
}

// The run of the file's bytes (host_file_run) that the window begins in:
// its index, where it lies, and the position in the file of its first byte.
static unsigned run_index;
static long long run_at, run_length, run_position;

static void load_run(unsigned index, long long position)
{
	double at = 0, length = 0;

	run_index = index;
	run_position = position;
	run_at = run_length = 0;
	if (host_file_run(index, &at, &length) == 0) {
		run_at = (long long)at;
		run_length = (long long)length;
	}
}

// Where the byte of the image at offset is in the file, among the runs of
// the bytes fed (-1 where it is none of theirs), and how many bytes of its
// run follow it (*room).
static long long fed_position(long long offset, long long *room)
{
	unsigned index;
	long long position;

	while (run_length != 0 && run_position + run_length <= window_at)
		load_run(run_index + 1, run_position + run_length);
	index = run_index;
	position = run_position;
	for (long long at = run_at, length = run_length; length != 0 && position < window_at + (long long)held;) {
		double next_at = 0, next_length = 0;

		if (offset >= at && offset < at + length) {
			*room = at + length - offset;
			return position + (offset - at);
		}
		position += length;
		if (host_file_run(++index, &next_at, &next_length) != 0)
			break;
		at = (long long)next_at;
		length = (long long)next_length;
	}
	return -1;
}

// The file's bytes from the window, by their place in the image; the rest
// of the image (a local header, the FAT) from the host, as the locating run
// read it.
static long fed_read(ByteSource *source, long long offset, void *buffer, size_t length, int *error)
{
	long long room = 0, position = deflated ? -1 : fed_position(offset, &room);

	if (position < 0)
		return page_read(source, offset, buffer, length, error);
	if (position >= window_at && position < window_at + (long long)held) {
		size_t step = (size_t)(window_at + (long long)held - position);

		step = step < length ? step : length;
		step = (long long)step < room ? step : (size_t)room;
		memcpy(buffer, window + (position - window_at), step);
		return (long)step;
	}
	*error = EIO;	// the image's bytes stopped before the file's
	return -1;
}

// The inflated bytes, from the window; their end where the feed ended.
static long fed_inflate(ByteSource *, long long, long long, long long position, void *buffer, size_t length,
			int *error)
{
	if (position >= window_at && position < window_at + (long long)held) {
		size_t step = (size_t)(window_at + (long long)held - position);

		step = step < length ? step : length;
		memcpy(buffer, window + (position - window_at), step);
		return (long)step;
	}
	if (position == window_at + (long long)held && ended == feed_ended)
		return 0;
	*error = ended == feed_failed ? EINVAL : EIO;
	return -1;
}

// Opens the file that record (at check_buffer) tells of, on the drive of
// letter: check_as_read, check_to_end where its reader reads it whole
// (check_feed's end then tells what the reader found), or check_none.
extern "C" __attribute__((export_name("check_open"))) int check_open(int letter)
{
	DriveEntry found;

	memcpy(&record, incoming, sizeof record);
	record.path[sizeof record.path - 1] = '\0';
	drive = page_drive((char)letter);
	if (drive == NULL || drive->source == NULL || drive->pending || drive->broken || drive->kind == NULL)
		return check_none;
	memset(&found, 0, sizeof found);
	found.kind = entry_file;
	found.size = record.size;
	memcpy(found.place, record.place, sizeof found.place);
	deflated = record.deflated;
	load_run(0, 0);
	drive->source->read = fed_read;
	drive->source->inflate = fed_inflate;
	if (drive_open(drive, &found, &file) != 0)
		return check_none;
	drive->path = record.path;
	checking = 1;
	return drive->kind->read_whole ? check_to_end : check_as_read;
}

// Gives the reader what it may take: all but the last byte fed while more
// are to come, so that it learns at its declared size whether more follow;
// once the feed has ended, up to that size, so that a file the image or its
// deflate stream ends inside is told.
static void take_fed()
{
	long long limit = ended == feed_more ? window_at + (long long)held - 1 : file.entry.size;

	while (file.error == 0 && !file.ended && !drive->broken && file.at < limit) {
		long long left = limit - file.at;
		int error = 0;

		size_t got = drive_read(drive, &file, scratch,
					left < (long long)sizeof scratch ? (size_t)left : sizeof scratch, &error);

		told_whole = told_whole || error < 0;
		if (got == 0)
			break;
	}
}

// length more bytes at check_buffer; end: 0 while more are to come, 1 when
// none are (the file's end, or one byte past its declared size), 2 when the
// inflating failed. Returns 1 once a line has been told, 2 where it tells
// why the file's bytes stopped, as the host's lister would say nothing of it,
// 3 where it told damage too, after which nothing more of the drive is read.
static int told()
{
	return exit_status == 0 ? 0 : !told_whole ? 1 : drive->broken ? 3 : 2;
}

extern "C" __attribute__((export_name("check_feed"))) int check_feed(size_t length, int end)
{
	long long taken;
	size_t kept;

	if (!checking)
		return told();
	// What the reader took goes; the rest moves to the window's start.
	taken = file.at - window_at;
	if (taken < 0 || taken > (long long)held)
		taken = (long long)held;
	kept = held - (size_t)taken;
	for (size_t i = 0; i < kept; i++)
		window[i] = window[(size_t)taken + i];
	window_at += taken;
	held = kept;
	if (length > sizeof incoming || held + length > sizeof window)
		length = 0;	// not as fed by the host: nothing to check
	memcpy(window + held, incoming, length);
	held += length;
	ended = end;
	take_fed();
	if (ended != feed_more) {
		checking = 0;
		drive_close(drive, &file);
	}
	return told();
}

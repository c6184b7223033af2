// SPDX-License-Identifier: ISC
// The names of ISO 9660 directory records as unpacking gives them: the plain
// ones without their version, Joliet's UCS-2 as UTF-8, and Rock Ridge's
// entries (NM names, SL links, PX modes, CL and RE for moved directories),
// with the continuation areas that CE entries name read through the drive.

#include <string.h>

#include "drive_text.h"
#include "iso9660_names.h"

// A chain of CE entries (a loop, say) is given up after this many areas.
static const int most_areas = 16;
// The longest name a host folder could hold (NAME_MAX).
static const size_t longest_name = 255;

// A continuation area, read whole; one is at most a sector.
static unsigned char area[2048];

// The record being read: whether an NM was there; whether its NM or SL goes
// on in the next entry; whether the last SL component ended, so that a '/'
// comes before the next one.
static int named, name_goes_on, target_goes_on, component_ended;
// The continuation area the last CE entry named, if any (length 0: none).
static long long next_area;
static unsigned long next_area_length;

static DriveLine line;

static void damage(Drive *drive, const char *what)
{
	iso_line(drive, &line);
	line_text(&line, what);
	drive_damage(drive, line.text);
}

// "QD0.DAT;1" as "QD0.DAT", "README." as "README": no version, no final dot.
static size_t without_version(const char *name, size_t length)
{
	size_t digits = length;

	while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
		digits--;
	if (digits > 0 && digits < length && name[digits - 1] == ';')
		length = digits - 1;
	if (length > 1 && name[length - 1] == '.')
		length--;
	return length;
}

// Joliet's big-endian UTF-16 as UTF-8; a surrogate without its pair becomes
// U+FFFD. 255 bytes of name give 381 bytes at most.
static size_t joliet_name(const unsigned char *bytes, size_t length, char *out)
{
	size_t at, made = 0;

	for (at = 0; at + 1 < length; at += 2) {
		unsigned long unit = (unsigned long)bytes[at] << 8 | bytes[at + 1];

		if (unit >= 0xD800 && unit < 0xDC00 && at + 3 < length) {
			unsigned long low = (unsigned long)bytes[at + 2] << 8 | bytes[at + 3];

			if (low >= 0xDC00 && low < 0xE000) {
				unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
				at += 2;
			}
		}
		if (unit >= 0xD800 && unit < 0xE000)
			unit = 0xFFFD;
		made += put_utf8(out + made, unit);
	}
	return made;
}

static int is(const unsigned char *entry, const char *signature)
{
	return entry[0] == (unsigned char)signature[0] && entry[1] == (unsigned char)signature[1];
}

// NM: a piece of the name; one that does not continue another starts anew.
static int take_name(Drive *drive, IsoNames *names, const unsigned char *entry, size_t length)
{
	static const int goes_on = 1, current = 2, parent = 4;
	int flags = entry[4];
	size_t piece = length - 5;

	if (!name_goes_on)
		names->name_length = 0;
	name_goes_on = flags & goes_on;
	named = 1;
	if (flags & (current | parent)) {
		// The record names its folder or the one above: it is passed over.
		memcpy(names->name, "..", 2);
		names->name_length = flags & parent ? 2 : 1;
		return 0;
	}
	if (names->name_length + piece > longest_name) {
		damage(drive, "a Rock Ridge name is longer than 255 bytes");
		return -1;
	}
	memcpy(names->name + names->name_length, entry + 5, piece);
	names->name_length += piece;
	return 0;
}

// SL: components of a link's target, joined by '/' as a path.
static int take_target(Drive *drive, IsoNames *names, const unsigned char *entry, size_t length)
{
	static const int goes_on = 1, current = 2, parent = 4, root = 8, elsewhere = 0x30;
	size_t at = 5;

	if (!target_goes_on) {
		names->target_length = 0;
		component_ended = 1;
	}
	target_goes_on = entry[4] & goes_on;
	names->link = 1;
	while (at + 2 <= length && at + 2 + entry[at + 1] <= length) {
		int flags = entry[at];
		const char *text = (const char *)entry + at + 2;
		size_t size = entry[at + 1];
		size_t slash = names->target_length > 0 && component_ended &&
			       names->target[names->target_length - 1] != '/';

		if (flags & current)
			text = ".", size = 1;
		else if (flags & parent)
			text = "..", size = 2;
		else if (flags & root)
			text = "/", size = 1;
		else if (flags & elsewhere)
			size = 0;	// the volume's or the host's root: nothing inside the drive
		if (names->target_length + slash + size > sizeof names->target) {
			damage(drive, "a Rock Ridge link target is longer than 4096 bytes");
			return -1;
		}
		if (slash)
			names->target[names->target_length++] = '/';
		memcpy(names->target + names->target_length, text, size);
		names->target_length += size;
		component_ended = !(flags & goes_on);
		at += 2 + entry[at + 1];
	}
	return 0;
}

// CE: where the entries go on once this area is done.
static int take_continuation(Drive *drive, const unsigned char *entry, size_t length)
{
	if (length < 28)
		return 0;
	next_area = (long long)iso_number(entry + 4) * 2048 + (long long)iso_number(entry + 12);
	next_area_length = iso_number(entry + 20);
	if (next_area_length > sizeof area) {
		damage(drive, "a Rock Ridge continuation area is larger than a sector");
		return -1;
	}
	return 0;
}

// The entries of one system use area: 1 to go on, 0 after ST, -1 after a line.
static int take_area(Drive *drive, IsoNames *names, const unsigned char *bytes, size_t length)
{
	size_t at = 0;

	// An entry that does not fit ends the area, as padding does.
	while (at + 4 <= length && bytes[at + 2] >= 4 && at + bytes[at + 2] <= length) {
		const unsigned char *entry = bytes + at;
		size_t size = entry[2];
		int done = 0;

		if (is(entry, "ST"))
			return 0;
		if (is(entry, "NM") && size >= 5)
			done = take_name(drive, names, entry, size);
		else if (is(entry, "SL") && size >= 5)
			done = take_target(drive, names, entry, size);
		else if (is(entry, "CE"))
			done = take_continuation(drive, entry, size);
		else if (is(entry, "PX") && size >= 12) {
			names->mode = iso_number(entry + 4);
			names->mode_known = 1;
		} else if (is(entry, "CL") && size >= 12)
			names->child = (long long)iso_number(entry + 4);
		else if (is(entry, "RE"))
			names->moved = 1;
		if (done < 0)
			return -1;
		at += size;
	}
	return 1;
}

// The Rock Ridge entries of a record, and of the continuation areas after it.
static int rock_ridge(Drive *drive, IsoNames *names, const unsigned char *bytes, size_t length)
{
	int areas = 0, going;

	named = name_goes_on = target_goes_on = 0;
	next_area_length = 0;
	going = take_area(drive, names, bytes, length);
	while (going > 0 && next_area_length > 0) {
		size_t size = next_area_length;

		if (++areas > most_areas) {
			damage(drive, "a record's Rock Ridge continuation areas go on past 16");
			return -1;
		}
		next_area_length = 0;
		if (!read_at(drive, next_area, area, size))
			return -1;
		going = take_area(drive, names, area, size);
	}
	return going < 0 ? -1 : 0;
}

int iso_rock_ridge_root(const unsigned char *record, int *skip)
{
	size_t length = record[record_length], name_length = record[record_name_length];
	size_t start = record_name + name_length + (name_length % 2 == 0);
	const unsigned char *entry = record + start;

	if (start + 7 <= length && is(entry, "SP") && entry[2] >= 7 && entry[4] == 0xBE &&
	    entry[5] == 0xEF) {
		*skip = entry[6];
		return 1;
	}
	// Some writers leave SP out; Rock Ridge's own entries then tell.
	*skip = 0;
	return start + 4 <= length && entry[2] >= 4 && start + entry[2] <= length &&
	       (is(entry, "RR") || is(entry, "PX") || is(entry, "NM") || is(entry, "TF") ||
		is(entry, "SL") || is(entry, "CE"));
}

int iso_record_names(Drive *drive, const unsigned char *record, IsoNaming naming, int skip,
		     IsoNames *names)
{
	size_t length = record[record_length], name_length = record[record_name_length];
	const unsigned char *identifier = record + record_name;

	names->name_length = 0;
	names->target_length = 0;
	names->link = 0;
	names->mode_known = 0;
	names->child = -1;
	names->moved = 0;
	named = 0;
	if (naming == iso_rock_ridge) {
		// The system use area follows the name, padded to an even offset.
		size_t start = record_name + name_length + (name_length % 2 == 0) + (size_t)skip;

		if (start < length && rock_ridge(drive, names, record + start, length - start) < 0)
			return -1;
	}
	if (!named) {
		if (naming == iso_joliet)
			names->name_length = joliet_name(identifier, name_length, names->name);
		else {
			memcpy(names->name, identifier, name_length);
			names->name_length = name_length;
		}
		names->name_length = without_version(names->name, names->name_length);
	}
	if (names->name_length <= 2 && memcmp(names->name, "..", names->name_length) == 0)
		names->name_length = 0;
	return 0;
}

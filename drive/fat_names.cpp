// SPDX-License-Identifier: ISC
// A directory entry's name. The 8.3 name as its bytes are, Shift-JIS
// included: a first byte 0x05 stands for 0xE5 (which marks a deleted
// entry), and the case bits of Windows NT lower its ASCII letters, never a
// Shift-JIS character's second byte. A long name (VFAT) spelt by the
// entries before it, last part first, counts where it is whole and made for
// this entry (its checksum), as UTF-8.

#include "disk_reader.h"
#include "drive_text.h"
#include "fat.h"

enum { most_parts = 20, part_units = 13 };
enum { long_order = 0, long_checksum = 13, short_case = 12 };
enum { last_part = 0x40, lower_base = 0x08, lower_extension = 0x10 };

// Where a long entry keeps its 13 UTF-16 units.
static const unsigned char unit_at[part_units] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

static unsigned long units[most_parts * part_units];
static int gathering;		// parts are being taken, the last one first
static int next_part;		// the order the next one must have; 0: the name is whole
static int unit_count;
static unsigned char checksum;
// At most 3 bytes of UTF-8 a unit: a pair of surrogates takes 4 for 2.
static char name[most_parts * part_units * 3 + 1];

void names_forget()
{
	gathering = 0;
}

void names_take_long(const unsigned char *entry)
{
	int order = entry[long_order] & 0x3F;

	if (entry[long_order] & last_part) {
		gathering = order >= 1 && order <= most_parts;
		unit_count = order * part_units;
		checksum = entry[long_checksum];
	} else if (!gathering || order != next_part || entry[long_checksum] != checksum) {
		gathering = 0;
	}
	if (!gathering)
		return;
	for (int i = 0; i < part_units; i++)
		units[(order - 1) * part_units + i] = disk_half(entry + unit_at[i]);
	next_part = order - 1;
}

static unsigned char sum_of(const unsigned char *entry)
{
	unsigned char sum = 0;

	for (int i = 0; i < 11; i++)
		sum = (unsigned char)(((sum & 1) << 7) + (sum >> 1) + entry[i]);
	return sum;
}

// The long name, up to its NUL; a surrogate without its pair is U+FFFD.
static size_t long_name()
{
	size_t made = 0;

	for (int i = 0; i < unit_count && units[i] != 0; i++) {
		unsigned long unit = units[i];

		if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < unit_count && units[i + 1] >= 0xDC00 &&
		    units[i + 1] < 0xE000) {
			unit = 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00);
			i++;
		} else if (unit >= 0xD800 && unit < 0xE000) {
			unit = 0xFFFD;
		}
		made += put_utf8(name + made, unit);
	}
	return made;
}

static int shift_jis_lead(unsigned char byte)
{
	return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Copies a part of the 8.3 name without its padding, lowered where asked.
static size_t put_part(char *out, const unsigned char *bytes, size_t length, int lower)
{
	while (length > 0 && bytes[length - 1] == ' ')
		length--;
	for (size_t i = 0; i < length; i++) {
		unsigned char byte = bytes[i];

		if (shift_jis_lead(byte) && i + 1 < length) {
			out[i] = (char)byte;
			out[i + 1] = (char)bytes[i + 1];
			i++;
			continue;
		}
		out[i] = (char)(lower && byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
	}
	return length;
}

const char *names_short(const unsigned char *entry, size_t *length)
{
	unsigned char base[8];
	size_t made;

	if (gathering && next_part == 0 && sum_of(entry) == checksum && (made = long_name()) != 0) {
		gathering = 0;
		*length = made;
		return name;
	}
	gathering = 0;
	for (int i = 0; i < 8; i++)
		base[i] = entry[i];
	if (base[0] == 0x05)
		base[0] = 0xE5;
	made = put_part(name, base, 8, entry[short_case] & lower_base);
	if (entry[8] != ' ' || entry[9] != ' ' || entry[10] != ' ') {
		name[made++] = '.';
		made += put_part(name + made, entry + 8, 3, entry[short_case] & lower_extension);
	}
	*length = made;
	return name;
}

// SPDX-License-Identifier: ISC
// The spelling rule, for every drive: a name asked for matches the names
// that differ from it in ASCII case alone (a Shift-JIS trail byte that looks
// like a letter is still never folded, as only whole names of equal bytes
// elsewhere match); the exact spelling wins, else the one that sorts first
// by bytes. Of two entries of one spelling, the later wins, as unpacking
// the later over the earlier leaves it.

#include <string.h>

#include "drive_spelling.h"

static int fold(unsigned char c)
{
	return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

int same_ignoring_case(const char *a, const char *b, size_t length)
{
	size_t i;

	for (i = 0; i < length; i++)
		if (fold((unsigned char)a[i]) != fold((unsigned char)b[i]))
			return 0;
	return 1;
}

int spelling_matches(const char *name, size_t length, const char *wanted, size_t wanted_length, int exact)
{
	if (length != wanted_length)
		return 0;
	return exact ? memcmp(name, wanted, length) == 0 : same_ignoring_case(name, wanted, length);
}

int spelling_beats(const char *name, const char *chosen, const char *wanted, size_t length)
{
	int order = memcmp(name, chosen, length);

	if (order == 0)
		return 1;	// the later entry of one name
	if (memcmp(chosen, wanted, length) == 0)
		return 0;
	return memcmp(name, wanted, length) == 0 || order < 0;
}

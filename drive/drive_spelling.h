// SPDX-License-Identifier: ISC
// The spelling rule that every drive's names are looked up by.

#ifndef PAVEND_DRIVE_SPELLING_H
#define PAVEND_DRIVE_SPELLING_H

#include <stddef.h>

// The same bytes, ASCII letters in either case.
int same_ignoring_case(const char *a, const char *b, size_t length);

// Whether name may stand for wanted: the same bytes when exact (a link's
// target, spelt as the system that made it spells it), else the same
// ignoring ASCII case.
int spelling_matches(const char *name, size_t length, const char *wanted, size_t wanted_length,
		     int exact);

// Whether name, a later entry than chosen, takes its place; both match
// wanted and are length bytes long.
int spelling_beats(const char *name, const char *chosen, const char *wanted, size_t length);

#endif

// SPDX-License-Identifier: ISC
// The parts of the usage line that the nothing-found line shares: a drive
// given as a path gets the command that lists that folder.

#ifndef PAVEND_HOST_USAGE_H
#define PAVEND_HOST_USAGE_H

// Whether argument reads as a path rather than a letter or a word.
int looks_like_path(const char *argument);

// Puts word on standard error as the shell takes it back: bare, or in
// single quotes; a control byte shows as '?', so that the line stays one.
void put_shell_word(const char *word);

#endif

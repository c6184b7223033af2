// SPDX-License-Identifier: ISC
// What the start-up code of a system under this C library shares: splitting
// the argument text that the system hands over into argv.

#ifndef PAVEND_LIBC_ARGUMENTS_H
#define PAVEND_LIBC_ARGUMENTS_H

#include <stddef.h>

// Splits length bytes of text as DOS and OS/2 C start-up code does and
// returns argc. arguments[0] is the caller's; the arguments go from
// arguments[1] on, at most most - 1 of them, and a NULL ends the list, so
// arguments holds most + 1 pointers. bytes receives the arguments' text and
// needs length + 1 bytes.
int split_arguments(const char *text, size_t length, char *bytes, char **arguments, int most);

#endif

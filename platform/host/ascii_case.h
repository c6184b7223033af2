// SPDX-License-Identifier: ISC
// Names compared as DOS compares them: ASCII letters match in either case,
// every other byte only itself.

#ifndef PAVEND_ASCII_CASE_H
#define PAVEND_ASCII_CASE_H

#include <stddef.h>

static inline int fold_ascii(unsigned char c)
{
	return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

static inline int same_ignoring_case(const char *a, const char *b, size_t length)
{
	size_t i;

	for (i = 0; i < length; i++)
		if (fold_ascii((unsigned char)a[i]) != fold_ascii((unsigned char)b[i]))
			return 0;
	return 1;
}

#endif

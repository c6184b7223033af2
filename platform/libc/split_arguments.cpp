// SPDX-License-Identifier: ISC
// Blanks and tabs separate arguments and double quotes group, so "" is an
// empty argument and a quote may open in the middle of one.

#include "arguments.h"

static int is_blank(char c)
{
	return c == ' ' || c == '\t';
}

int split_arguments(const char *text, size_t length, char *bytes, char **arguments, int most)
{
	char *out = bytes;
	size_t i = 0;
	int count = 1;

	while (count < most) {
		int quoted = 0;

		while (i < length && is_blank(text[i]))
			i++;
		if (i >= length)
			break;
		arguments[count++] = out;
		for (; i < length && (quoted || !is_blank(text[i])); i++) {
			if (text[i] == '"')
				quoted = !quoted;
			else
				*out++ = text[i];
		}
		*out++ = '\0';
	}
	arguments[count] = NULL;
	return count;
}

// SPDX-License-Identifier: ISC
// Names in error lines kept to one line, as ls shows odd bytes.

#include <limits.h>
#include <string.h>

#include "image_module.h"

const char *printable_name(const char *name)
{
	static char shown[PATH_MAX + 4];
	size_t i, length = strlen(name);
	int odd = 0;

	for (i = 0; i < length; i++)
		odd |= (unsigned char)name[i] < 0x20 || name[i] == 0x7f;
	if (!odd)
		return name;
	if (length >= sizeof shown - 4) {
		length = sizeof shown - 4;
		memcpy(shown + length, "...", 4);
	} else {
		shown[length] = '\0';
	}
	for (i = 0; i < length; i++)
		shown[i] = (unsigned char)name[i] < 0x20 || name[i] == 0x7f ? '?' : name[i];
	return shown;
}

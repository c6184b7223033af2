// SPDX-License-Identifier: ISC
// Error lines on a POSIX host name the host file beside the DOS path, since
// the path alone does not say which folder drive L stood for.

#include <string.h>

#include "pavend.h"
#include "host_path.h"

static char name[PATH_MAX + 64];

const char *error_name(const char *path)
{
	size_t path_length = strlen(path);
	size_t host_length = strlen(resolved);

	if (host_length == 0 || path_length + host_length + 4 > sizeof name)
		return path;
	memcpy(name, path, path_length);
	memcpy(name + path_length, " (", 2);
	memcpy(name + path_length + 2, resolved, host_length);
	memcpy(name + path_length + 2 + host_length, ")", 2);
	return name;
}

// SPDX-License-Identifier: ISC
// Looks a name up in a folder as DOS would, ignoring ASCII case: the exact
// spelling first, else the spelling that sorts first by bytes.

#ifndef PAVEND_FOLDER_NAMES_H
#define PAVEND_FOLDER_NAMES_H

#include <stddef.h>

// Appends "/" and the length bytes at name, in the spelling that the folder
// whose path is the first *end bytes of path holds, and moves *end past it.
// Returns 0, with path as it was, when the folder holds no such name or path
// (size bytes) has no room.
int append_name(char *path, size_t size, size_t *end, const char *name, size_t length);

#endif

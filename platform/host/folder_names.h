// SPDX-License-Identifier: ISC
// Looks a name up in a folder ignoring ASCII case, reading each folder once.

#ifndef PAVEND_FOLDER_NAMES_H
#define PAVEND_FOLDER_NAMES_H

#include <stddef.h>

// The name in the folder at path that equals the length bytes at name,
// ignoring ASCII case, and sorts first by bytes among those that do; NULL
// when there is none. The text stays valid until the next call.
const char *spelling_in_folder(const char *path, const char *name, size_t length);

#endif

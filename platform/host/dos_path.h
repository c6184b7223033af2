// SPDX-License-Identifier: ISC
// A DOS path's names found one by one under a host folder.

#ifndef PAVEND_DOS_PATH_H
#define PAVEND_DOS_PATH_H

#include <stddef.h>

// Appends the names of dos_path (separated by '\', as "\data2\quest\qd0.dat")
// to the host path in path, whose first *end bytes are a folder ("" for the
// root), each in the spelling its folder holds, and moves *end on. Stops at
// the first name that is not there: returns where that name begins in
// dos_path, or NULL when every name was found.
const char *resolve_dos_path(char *path, size_t size, size_t *end, const char *dos_path);

#endif

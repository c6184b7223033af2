// SPDX-License-Identifier: ISC
// Locating runs (locate.cpp): the question files found on the page's drive
// are told to the host, with where their bytes are, instead of being listed.

#ifndef PAVEND_LOCATE_H
#define PAVEND_LOCATE_H

#include "drive.h"

// Set before main runs, by the host.
extern int locating;

// What the module that checks a file of an image as it is listed
// (entry_check.cpp) needs of what the locating run found: the entry as its
// kind gave it, where its bytes begin, and its path in the drive for lines.
struct LocatedRecord {
	long long place[4];
	long long size;
	long long data;
	int deflated;
	char path[4096];
};

// Finds the question file of path (as main formed it) on the page's drive,
// and tells the host where it is.
void locate_question_file(const char *path);

// How many question files this run has told.
int located_files();

// Whether this run waited for bytes: the host runs it again.
int locate_waited();

#endif

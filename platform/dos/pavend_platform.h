// DOS in real mode: one 64 KiB segment holds code, data, buffers and stack,
// and DOS itself resolves drive letters and the case of names.

#ifndef PAVEND_PLATFORM_H
#define PAVEND_PLATFORM_H

#include <stdio.h>

#define PAVEND_PROGRAM_NAME "PAVENDOS"

// Small enough to leave the stack its room in the one segment.
#define PAVEND_READ_RECORDS 16
#define PAVEND_OUTPUT_BUFFER 2048

// Opens a question file by its path, unchanged, in binary; NULL when DOS
// cannot open it (a folder never opens as a file on DOS).
FILE *open_question_file(const char *path);

#endif

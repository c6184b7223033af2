// POSIX hosts: no drive letters, so a drive is a folder named in the environment.

#ifndef PAVEND_PLATFORM_H
#define PAVEND_PLATFORM_H

#include <stdio.h>

#define PAVEND_PROGRAM_NAME "pavend"

// Records read per fill and bytes of output held: large enough that the
// system calls cost nothing beside the copying.
#define PAVEND_READ_RECORDS 256
#define PAVEND_OUTPUT_BUFFER (64 * 1024)

// Opens a question file by its DOS path ("Q:\data2\quest\qd0.dat") for
// reading in binary; NULL when there is no regular file of that name.
FILE *open_question_file(const char *path);

#endif

// What the stream functions share inside the DOS runtime.

#ifndef PAVEND_DOS_FILE_H
#define PAVEND_DOS_FILE_H

#include <stdio.h>

#include "dos_call.h"

enum {
	dos_file_open = 1,
	dos_file_error = 2	// stays set, as the C library's error indicator does
};

// Sets errno from a DOS error code and the stream's error flag; returns EOF.
int dos_failed(FILE *file, dos_word code);

#endif

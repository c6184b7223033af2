// SPDX-License-Identifier: ISC
// The project's own freestanding C library: the few stream functions the lister calls.

#ifndef PAVEND_LIBC_STDIO_H
#define PAVEND_LIBC_STDIO_H

#include "stddef.h"

struct libc_file {
	unsigned int handle;
	unsigned char flags;
};

typedef struct libc_file FILE;

#define EOF (-1)
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#define _IOFBF 0
#define _IOLBF 1
#define _IONBF 2

extern "C" {
extern FILE *stdout;
extern FILE *stderr;

FILE *fopen(const char *path, const char *mode);
size_t fread(void *buffer, size_t size, size_t count, FILE *file);
size_t fwrite(const void *buffer, size_t size, size_t count, FILE *file);
int fseek(FILE *file, long offset, int whence);
int fclose(FILE *file);
int fflush(FILE *file);
int fputs(const char *text, FILE *file);
int setvbuf(FILE *file, char *buffer, int mode, size_t size);
int ferror(FILE *file);
}

#endif

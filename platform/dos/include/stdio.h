// The project's own DOS runtime: the few stream functions the lister calls.

#ifndef PAVEND_DOS_STDIO_H
#define PAVEND_DOS_STDIO_H

#include "stddef.h"

struct dos_file {
	unsigned short handle;
	unsigned char flags;
};

typedef struct dos_file FILE;

#define EOF (-1)
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2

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
int ferror(FILE *file);
}

#endif

#ifndef PAVEND_LIBC_STRING_H
#define PAVEND_LIBC_STRING_H

#include "stddef.h"

extern "C" {
void *memcpy(void *to, const void *from, size_t length);
void *memset(void *to, int byte, size_t length);
void *memchr(const void *bytes, int byte, size_t length);
size_t strlen(const char *text);
char *strerror(int error);
}

#endif

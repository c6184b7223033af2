#ifndef PAVEND_DOS_STDDEF_H
#define PAVEND_DOS_STDDEF_H

typedef unsigned int size_t;

#define NULL 0

#endif

#ifndef PAVEND_DOS_STDLIB_H
#define PAVEND_DOS_STDLIB_H

#include "stddef.h"

extern "C" {
[[noreturn]] void exit(int status);
}

#endif

// SPDX-License-Identifier: ISC
#ifndef PAVEND_LIBC_STDLIB_H
#define PAVEND_LIBC_STDLIB_H

#include "stddef.h"

extern "C" {
[[noreturn]] void exit(int status);
}

#endif

// SPDX-License-Identifier: ISC
// CRC-32 as zip, gzip and PNG have it (reflected 0xEDB88320, inverted
// before and after), sixteen bytes a step.

#ifndef PAVEND_CRC32_H
#define PAVEND_CRC32_H

#include <stddef.h>

// The CRC-32 of crc's bytes followed by length more at bytes; 0 to begin.
unsigned long crc32_update(unsigned long crc, const void *bytes, size_t length);

#endif

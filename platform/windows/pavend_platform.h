// SPDX-License-Identifier: ISC
// The Windows console: drive letters are real, and the C library's text-mode
// standard output writes each line feed as CR LF.

#ifndef PAVEND_PLATFORM_H
#define PAVEND_PLATFORM_H

#define PAVEND_PROGRAM_NAME "pavend"

#define PAVEND_READ_RECORDS 256
#define PAVEND_OUTPUT_BUFFER (64 * 1024)

#endif

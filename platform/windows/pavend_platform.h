// SPDX-License-Identifier: ISC
// The Windows console: drive letters are real, and the listing is written in
// binary mode with its CR LF put in by write_listing.cpp.

#ifndef PAVEND_PLATFORM_H
#define PAVEND_PLATFORM_H

#define PAVEND_PROGRAM_NAME "pavend"

#define PAVEND_READ_RECORDS 512
#define PAVEND_OUTPUT_BUFFER (128 * 1024)

#endif

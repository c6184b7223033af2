// SPDX-License-Identifier: ISC
// OS/2, 32-bit: one flat address space, and the system resolves drive
// letters and the case of names itself.

#ifndef PAVEND_PLATFORM_H
#define PAVEND_PLATFORM_H

#define PAVEND_PROGRAM_NAME "PAVEND"

// The buffers cost nothing in the executable: they are zero-filled pages.
#define PAVEND_READ_RECORDS 512
#define PAVEND_OUTPUT_BUFFER (128 * 1024)

// Lines end in CR LF as the lister forms them, so that the listing needs no
// text-mode pass of the C library (write_listing_system.cpp); standard error's
// lines still take it.
#define PAVEND_LINE_END "\r\n"

#endif

// SPDX-License-Identifier: ISC
// The Windows console: drive letters are real, and the listing leaves with
// its CR LF formed by the lister, written in binary mode as it stands.

#ifndef PAVEND_PLATFORM_H
#define PAVEND_PLATFORM_H

#define PAVEND_PROGRAM_NAME "pavend"

#define PAVEND_READ_RECORDS 512
#define PAVEND_OUTPUT_BUFFER (128 * 1024)

// Lines end in CR LF as the lister forms them, each LF inside a text too
// (platform/x86/put_record_texts.cpp), so that the listing needs no second
// pass over its bytes (write_listing.cpp).
#define PAVEND_LINE_END "\r\n"

#endif

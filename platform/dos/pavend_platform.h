// SPDX-License-Identifier: ISC
// DOS in real mode: one 64 KiB segment holds code, data, buffers and stack,
// and DOS itself resolves drive letters and the case of names.

#ifndef PAVEND_PLATFORM_H
#define PAVEND_PLATFORM_H

#define PAVEND_PROGRAM_NAME "PAVENDOS"

// As large as the one segment allows beside the stack: every DOS call has a
// price of its own, beyond the bytes it moves.
#define PAVEND_READ_RECORDS 128
#define PAVEND_OUTPUT_BUFFER 23552

// Lines end in CR LF as the lister forms them, so that the listing needs no
// text-mode pass of the C library (write_listing.cpp).
#define PAVEND_LINE_END "\r\n"

#endif

// SPDX-License-Identifier: ISC
// DOS in real mode: one 64 KiB segment holds code, data, buffers and stack,
// and DOS itself resolves drive letters and the case of names.

#ifndef PAVEND_PLATFORM_H
#define PAVEND_PLATFORM_H

#define PAVEND_PROGRAM_NAME "PAVENDOS"

// As large as the one segment allows beside the stack, with half a KiB left
// for the code to grow: each DOS read or write has a price of its own beyond
// the bytes it moves (DOSBox charges one up to the rest of its time slice),
// so fewer and larger ones are cheaper.
#define PAVEND_READ_RECORDS 128
#define PAVEND_OUTPUT_BUFFER 22784
// One INT 21h write moves the whole buffer: a short count then means a full
// disk (write_listing_system.cpp).
static_assert(PAVEND_OUTPUT_BUFFER <= 0xFFF0, "one write moves the whole buffer");

// Lines end in CR LF as the lister forms them, so that the listing needs no
// text-mode pass of the C library (write_listing_system.cpp).
#define PAVEND_LINE_END "\r\n"

#endif

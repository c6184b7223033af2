// DOS in real mode: one 64 KiB segment holds code, data, buffers and stack,
// and DOS itself resolves drive letters and the case of names.

#ifndef PAVEND_PLATFORM_H
#define PAVEND_PLATFORM_H

#define PAVEND_PROGRAM_NAME "PAVENDOS"

// Small enough to leave the stack its room in the one segment.
#define PAVEND_READ_RECORDS 16
#define PAVEND_OUTPUT_BUFFER 2048

#endif

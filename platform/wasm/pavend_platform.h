// SPDX-License-Identifier: ISC
// WebAssembly, in a browser page or under node: the drive is a list of files
// that the JavaScript host was given, and it resolves the case of names.

#ifndef PAVEND_PLATFORM_H
#define PAVEND_PLATFORM_H

#define PAVEND_PROGRAM_NAME "pavend"

// Reads of 128 KiB, as on the POSIX host: each read is a call out to the
// host, which may have to slice a file of the page.
#define PAVEND_READ_RECORDS 512
#define PAVEND_OUTPUT_BUFFER (128 * 1024)

#endif

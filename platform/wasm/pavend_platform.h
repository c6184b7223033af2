// SPDX-License-Identifier: ISC
// WebAssembly, in a browser page or under node: the drive is a list of files
// that the JavaScript host was given, and it resolves the case of names.

#ifndef PAVEND_PLATFORM_H
#define PAVEND_PLATFORM_H

#define PAVEND_PROGRAM_NAME "pavend"

// Reads of 128 KiB, as on the POSIX host. Standard output goes to the page
// by a message per write, so it is held in larger pieces: 512 KiB, about a
// hundred messages for 64 MB of question files.
#define PAVEND_READ_RECORDS 512
#define PAVEND_OUTPUT_BUFFER (512 * 1024)

#endif

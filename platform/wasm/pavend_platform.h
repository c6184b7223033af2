// SPDX-License-Identifier: ISC
// WebAssembly, in a browser page or under node: the drive is the folder or
// the image that the JavaScript host holds, walked by the drive layer.

#ifndef PAVEND_PLATFORM_H
#define PAVEND_PLATFORM_H

#define PAVEND_PROGRAM_NAME "pavend"

// A read or a write is a call of a JavaScript function that copies bytes
// between memories, cheap at any size; the page makes an instance for each
// part of a file it lists, so the module's memory is kept small: reads of
// 128 KiB, as on the POSIX host, and standard output in pieces of 64 KiB.
#define PAVEND_READ_RECORDS 512
#define PAVEND_OUTPUT_BUFFER (64 * 1024)

#endif

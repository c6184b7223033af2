// SPDX-License-Identifier: ISC
// POSIX hosts: no drive letters, so a drive is a folder named in the environment.

#ifndef PAVEND_PLATFORM_H
#define PAVEND_PLATFORM_H

#define PAVEND_PROGRAM_NAME "pavend"

// Records read per fill and bytes of output held: large enough that the
// system calls cost nothing beside the copying: reads of 128 KiB, as cat
// makes them. The sanitizer build makes them small, so that short inputs
// cross every buffer boundary.
#ifndef PAVEND_READ_RECORDS
#define PAVEND_READ_RECORDS 512
#endif
#ifndef PAVEND_OUTPUT_BUFFER
#define PAVEND_OUTPUT_BUFFER (128 * 1024)
#endif

#endif

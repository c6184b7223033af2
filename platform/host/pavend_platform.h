// POSIX hosts: no drive letters, so a drive is a folder named in the environment.

#ifndef PAVEND_PLATFORM_H
#define PAVEND_PLATFORM_H

#define PAVEND_PROGRAM_NAME "pavend"

// Records read per fill and bytes of output held: large enough that the
// system calls cost nothing beside the copying.
#define PAVEND_READ_RECORDS 256
#define PAVEND_OUTPUT_BUFFER (64 * 1024)

#endif

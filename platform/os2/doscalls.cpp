// SPDX-License-Identifier: ISC
// The import slots. Each holds its service's ordinal in DOSCALLS until the
// loader writes the service's address over it: the LX writer makes one import
// fixup of every word in .doscalls, reading the ordinal from the word itself.

#define IMPORT(slot, ordinal) ".globl " #slot "\n" #slot ": .long " #ordinal "\n"

asm(".section .doscalls, \"a\"\n"
    ".balign 4\n"
    IMPORT(dos_query_path_info, 223)
    IMPORT(dos_query_handle_type, 224)
    IMPORT(dos_exit, 234)
    IMPORT(dos_set_file_pointer, 256)
    IMPORT(dos_close, 257)
    IMPORT(dos_open, 273)
    IMPORT(dos_read, 281)
    IMPORT(dos_write, 282)
    ".previous\n");

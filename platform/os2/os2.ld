/* SPDX-License-Identifier: ISC */
/* PAVEND.EXE, as an ELF that make_lx.py turns into the LX executable: each
   loadable segment becomes an object at its own address, so nothing needs
   relocating. Code and read-only data from 0x10000, then the data and bss,
   then the stack. The import slots in .doscalls are the only fixups. */
OUTPUT_FORMAT(elf32-i386)
ENTRY(start)

PHDRS
{
	code PT_LOAD FLAGS(5);		/* read, execute */
	data PT_LOAD FLAGS(6);		/* read, write */
	stack PT_LOAD FLAGS(6);
}

SECTIONS
{
	.text 0x10000 : {
		*(.start)
		*(.text .text.*)
		*(.rodata .rodata.*)
	} :code
	.doscalls ALIGN(4) : {
		*(.doscalls)
	} :code
	.data ALIGN(0x1000) : {
		*(.data .data.*)
	} :data
	.bss : {
		*(.bss .bss.*)
		*(COMMON)
	} :data
	.stack ALIGN(0x1000) (NOLOAD) : {
		. += 0x10000;
	} :stack
	/DISCARD/ : {
		*(.comment) *(.note .note.*) *(.eh_frame*) *(.gnu.*) *(.got*) *(.rel.*)
	}
}

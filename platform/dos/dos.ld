/* SPDX-License-Identifier: ISC */
/* PAVENDOS.EXE: an MZ header of our own, then one segment laid out as a .COM
   (code from offset 100h, the PSP below it). CS and SS in the header are
   FFF0h, so DOS starts the program with both at the PSP; nothing needs
   relocating. */
OUTPUT_FORMAT(binary)
ENTRY(start)

SECTIONS
{
	.header 0 : AT(0) {
		SHORT(0x5A4D)			/* "MZ" */
		SHORT(file_size % 512)		/* bytes in the last page */
		SHORT((file_size + 511) / 512)	/* pages of 512 bytes */
		SHORT(0)			/* relocations */
		SHORT(header_size / 16)		/* header paragraphs */
		SHORT(extra_paragraphs)		/* minimum allocation beyond the image */
		SHORT(extra_paragraphs)		/* and the most it wants */
		SHORT(0xFFF0)			/* SS, relative to the image */
		SHORT(0xFFFE)			/* SP */
		SHORT(0)			/* checksum */
		SHORT(0x0100)			/* IP */
		SHORT(0xFFF0)			/* CS, relative to the image */
		SHORT(0x001C)			/* relocation table */
		SHORT(0)			/* overlay */
		. = ALIGN(16);
	}
	.image 0x100 : AT(SIZEOF(.header)) {
		*(.start)
		*(.text .text.*)
		*(.rodata .rodata.*)
		*(.data .data.*)
	}
	.bss (NOLOAD) : {
		bss_start = .;
		*(.bss .bss.*)
		*(COMMON)
		bss_end = .;
	}
	/DISCARD/ : {
		*(.comment) *(.note .note.*) *(.eh_frame*) *(.gnu.*)
	}
}

header_size = SIZEOF(.header);
file_size = header_size + SIZEOF(.image);
/* The whole 64 KiB segment: PSP, image, then bss and the stack. */
extra_paragraphs = (0x10000 - 0x100 - SIZEOF(.image) + 15) / 16;
psp_command_tail = 0x80;
stack_top = 0xFFFC;

/* 2 KiB of stack: the deepest calls take a few hundred bytes, and interrupts
   that arrive meanwhile a few more. */
ASSERT(bss_end <= 0xF800, "PAVENDOS: no room left for the stack")
ASSERT(file_size < 8192, "PAVENDOS.EXE must stay under 8 KiB")

// SPDX-License-Identifier: ISC
// Start-up and exit: the program is loaded with CS = SS = its PSP, as a .COM
// would be, so one segment register value serves code, data and stack.

#include <stdio.h>
#include <stdlib.h>

#include "arguments.h"
#include "dos_call.h"
#include "system.h"

int main(int argc, char **argv);

asm(".section .start, \"ax\"\n"
    ".globl start\n"
    "start:\n"
    "	movw %cs, %ax\n"
    "	movw %ax, %ds\n"
    "	movw %ax, %es\n"
    "	cli\n"
    "	movw %ax, %ss\n"
    "	movl $stack_top, %esp\n"	// the upper half too: 32-bit code addresses through ESP
    "	sti\n"
    "	cld\n"
    "	movw $bss_start, %di\n"
    "	movw $bss_end, %cx\n"
    "	subw %di, %cx\n"
    "	xorb %al, %al\n"
    "	rep stosb\n"
    "	calll dos_start\n"
    ".text\n");

// The command tail in the PSP: a length byte, then the text, ended by CR.
extern unsigned char psp_command_tail[];

static char argument_bytes[128];
static char *arguments[65] = {(char *)"PAVENDOS"};

// The tail ends at its CR, or at its length if that comes first.
static int split_command_tail()
{
	const char *tail = (const char *)psp_command_tail + 1;
	size_t length = 0;

	while (length < psp_command_tail[0] && length < 126 && tail[length] != '\r')
		length++;
	return split_arguments(tail, length, argument_bytes, arguments, 64);
}

extern "C" [[noreturn]] void dos_start()
{
	int argc = split_command_tail();

	exit(main(argc, arguments));
}

void system_exit(int status)
{
	dos_exit((unsigned char)status);
}

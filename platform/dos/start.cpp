// Start-up and exit: the program is loaded with CS = SS = its PSP, as a .COM
// would be, so one segment register value serves code, data and stack.

#include <stdio.h>
#include <stdlib.h>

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

static int is_blank(char c)
{
	return c == ' ' || c == '\t';
}

// Splits the tail as DOS C start-up code does: blanks and tabs separate
// arguments, and double quotes group, so "" is an empty argument.
static int split_command_tail()
{
	const char *tail = (const char *)psp_command_tail + 1;
	unsigned length = psp_command_tail[0];
	char *out = argument_bytes;
	unsigned i = 0;
	int count = 1;

	if (length > 126)
		length = 126;
	while (count < 64) {
		int quoted = 0;

		while (i < length && is_blank(tail[i]))
			i++;
		if (i >= length || tail[i] == '\r')
			break;
		arguments[count++] = out;
		for (; i < length && tail[i] != '\r' && (quoted || !is_blank(tail[i])); i++) {
			if (tail[i] == '"')
				quoted = !quoted;
			else
				*out++ = tail[i];
		}
		*out++ = '\0';
	}
	arguments[count] = NULL;
	return count;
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

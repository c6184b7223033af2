// SPDX-License-Identifier: ISC
// Start-up: the loader calls start as a C function of the module handle, a
// zero, the environment and the command line, which is the program's name, a
// NUL, the argument text and a NUL.

#include <stdlib.h>
#include <string.h>

#include "arguments.h"

int main(int argc, char **argv);

// String instructions count on the direction flag being clear.
asm(".section .start, \"ax\"\n"
    ".globl start\n"
    "start:\n"
    "	cld\n"
    "	jmp os2_start\n"
    ".text\n");

// A longer argument text is cut short: only the first argument's first byte matters.
static char argument_bytes[1024];
static char *arguments[65];

extern "C" [[noreturn]] void os2_start(unsigned long, unsigned long, const char *,
				       char *command_line)
{
	const char *text = command_line + strlen(command_line) + 1;
	size_t length = strlen(text);

	if (length > sizeof argument_bytes - 1)
		length = sizeof argument_bytes - 1;
	arguments[0] = command_line;
	exit(main(split_arguments(text, length, argument_bytes, arguments, 64), arguments));
}

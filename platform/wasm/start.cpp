// SPDX-License-Identifier: ISC
// Start-up: the host writes the argument text, as typed after the program's
// name, at argument_text and calls start with its length; the text is split
// as the DOS and OS/2 start-ups split theirs.

#include <stdlib.h>

#include "arguments.h"

int main(int argc, char **argv);

static char argument_text_bytes[1024];
static char argument_bytes[1024];
static char *arguments[65] = {(char *)"pavend"};

extern "C" __attribute__((export_name("argument_text"))) char *argument_text()
{
	return argument_text_bytes;
}

extern "C" __attribute__((export_name("start"))) void start(size_t length)
{
	// A longer text is cut short: only the first argument's first byte matters.
	if (length > sizeof argument_text_bytes)
		length = sizeof argument_text_bytes;
	exit(main(split_arguments(argument_text_bytes, length, argument_bytes, arguments, 64),
		  arguments));
}

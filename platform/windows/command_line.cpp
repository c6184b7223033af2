// SPDX-License-Identifier: ISC
// Arguments reach main as typed. The C runtime would turn the UTF-16 command
// line into the ANSI code page with best-fit mapping, so that a full-width
// "ｄ" or the Kelvin sign would arrive as the letter d or K; here each
// argument is converted without best fit, and a character that the code page
// does not hold becomes its default character, never a look-alike letter.
// MinGW-w64's start-up code expands wildcards in the arguments when a program
// asks for it, and a drive letter is never a pattern.

#include <windows.h>

extern "C" {
int _dowildcard = 0;
}

int main(int argc, char **argv);
void hold_console_if_alone();	// console_pause.cpp

// The whole command line is at most 32767 UTF-16 units: in any code page a
// unit takes at most 3 bytes, and every argument one NUL.
static char argument_bytes[3 * 32768 + 32768];
static char *arguments[32768 / 2 + 2];

int wmain(int argc, wchar_t **wargv)
{
	char *out = argument_bytes;
	char *limit = argument_bytes + sizeof argument_bytes;
	int count;

	for (count = 0; count < argc && count < (int)(sizeof arguments / sizeof arguments[0]) - 1; count++) {
		int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wargv[count], -1, out,
						 (int)(limit - out), NULL, NULL);

		if (length == 0) {	// no room left: cannot happen within the limits above
			*out = '\0';
			length = 1;
		}
		arguments[count] = out;
		out += length;
	}
	arguments[count] = NULL;
	hold_console_if_alone();
	return main(count, arguments);
}

// SPDX-License-Identifier: ISC
// Test helper for Wine: holds a file open with no sharing, so that any other
// program's open of it fails, until its standard input ends.
//   hold_open PATH    prints "held" once the file is held

#include <stdio.h>
#include <windows.h>

int main(int argc, char **argv)
{
	char byte;
	DWORD got;

	if (argc != 2)
		return 2;
	HANDLE file = CreateFileA(argv[1], GENERIC_READ, 0, NULL, OPEN_EXISTING,
				  FILE_ATTRIBUTE_NORMAL, NULL);
	if (file == INVALID_HANDLE_VALUE) {
		fprintf(stderr, "hold_open: %s: error %lu\n", argv[1], GetLastError());
		return 1;
	}
	puts("held");
	fflush(stdout);
	while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, NULL) && got != 0)
		;
	CloseHandle(file);
	return 0;
}

// SPDX-License-Identifier: ISC
// Test helper for Wine: runs a program alone in this console, as a double-click
// leaves it in a console of its own, and returns its exit status. The program
// starts suspended, and runs once this helper has left the console, so that
// it counts only itself there from its first instruction.
//   console_alone PROGRAM [ARGUMENT...]

#include <stdio.h>
#include <string.h>
#include <windows.h>

int main(int argc, char **argv)
{
	static char command[32768];
	STARTUPINFOA start;
	PROCESS_INFORMATION process;
	DWORD status = 2;
	size_t used = 0;
	int i;

	if (argc < 2)
		return 2;
	// Each argument in quotes; the tests give none with quotes of its own.
	for (i = 1; i < argc; i++) {
		size_t length = strlen(argv[i]);

		if (used + length + 4 > sizeof command)
			return 2;
		used += (size_t)sprintf(command + used, "%s\"%s\"", i > 1 ? " " : "", argv[i]);
	}
	memset(&start, 0, sizeof start);
	start.cb = sizeof start;
	if (!CreateProcessA(NULL, command, NULL, NULL, FALSE, CREATE_SUSPENDED, NULL, NULL, &start,
			    &process)) {
		fprintf(stderr, "console_alone: %s: error %lu\n", argv[1], GetLastError());
		return 2;
	}
	FreeConsole();
	ResumeThread(process.hThread);
	WaitForSingleObject(process.hProcess, INFINITE);
	GetExitCodeProcess(process.hProcess, &status);
	return (int)status;
}

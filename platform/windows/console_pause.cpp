// SPDX-License-Identifier: ISC
// A double-click starts pavend.exe in a console of its own, which closes as
// soon as it ends, before anyone can read what it wrote. A program alone in
// its console (GetConsoleProcessList counts only itself), with its three
// streams on that console and started by another Windows program, says so as
// it ends and waits for a key. Under Wine a program run from a Unix shell is
// alone in its console too, but has no Windows parent, and does not wait.

#include <stdio.h>
#include <stdlib.h>
#include <windows.h>
#include <tlhelp32.h>

#include "pavend.h"

static int on_console(DWORD stream)
{
	DWORD mode;

	return GetConsoleMode(GetStdHandle(stream), &mode);
}

// Whether the process that started this one is still there.
static int parent_running()
{
	HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
	DWORD self = GetCurrentProcessId();
	DWORD parent = 0;
	PROCESSENTRY32 entry;
	int found = 0;
	int pass;

	if (snapshot == INVALID_HANDLE_VALUE)
		return 0;
	// The first pass finds the parent's id, the second the parent.
	for (pass = 0; pass < 2 && !found; pass++) {
		entry.dwSize = sizeof entry;
		for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
			if (pass == 0 && entry.th32ProcessID == self) {
				parent = entry.th32ParentProcessID;
				break;
			}
			if (pass == 1 && parent != 0 && entry.th32ProcessID == parent) {
				found = 1;
				break;
			}
		}
	}
	CloseHandle(snapshot);
	return found;
}

static void wait_for_key()
{
	HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
	INPUT_RECORD record;
	DWORD count;

	fputs(PAVEND_PROGRAM_NAME ": started in a window of its own, which closes when it ends; to keep"
	      " what it says, run it from a Command Prompt in its folder (see README.txt).\n"
	      "Press a key to close this window.\n", stderr);
	fflush(stderr);
	FlushConsoleInputBuffer(input);
	while (ReadConsoleInputA(input, &record, 1, &count)) {
		if (count == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown)
			break;
	}
}

void hold_console_if_alone()
{
	DWORD processes[2];

	if (GetConsoleProcessList(processes, 2) == 1 && on_console(STD_INPUT_HANDLE) &&
	    on_console(STD_OUTPUT_HANDLE) && on_console(STD_ERROR_HANDLE) && parent_running())
		atexit(wait_for_key);
}

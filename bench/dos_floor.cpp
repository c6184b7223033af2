// SPDX-License-Identifier: ISC
// The DOS benchmark's floor: reads the 21 question files and writes their
// bytes to standard output as they stand, straight through the system calls,
// in reads and writes of the size PAVENDOS.EXE reads: what any lister of
// those files pays before it does anything with them.
//
// usage: DOSFLOOR [drive]

#include "system.h"

static char buffer[128 * 256];

int main(int argc, char **argv)
{
	static const char suffixes[] = "0123456789NOPQRSTUVWX";
	char path[] = "Q:\\data2\\quest\\qd?.dat";

	if (argc >= 2)
		path[0] = argv[1][0];
	for (const char *suffix = suffixes; *suffix != '\0'; suffix++) {
		system_handle file;
		size_t got;
		size_t written;

		path[sizeof path - 6] = *suffix;
		if (system_open(path, &file) != 0)
			continue;
		while (system_read(file, buffer, sizeof buffer, &got) == 0 && got != 0)
			system_write(system_output, buffer, got, &written);
		system_close(file);
	}
	return 0;
}

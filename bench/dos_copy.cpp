// SPDX-License-Identifier: ISC
// Shown beside the DOS benchmark's row: copies the 21 question files, whole,
// to standard output through the same C library as PAVENDOS.EXE, whose text
// mode writes each LF as CR LF (DOSFLOOR.EXE, the anchor, writes them as they
// stand).
//
// usage: DOSCOPY [drive]

#include <stdio.h>

static char buffer[16384];

int main(int argc, char **argv)
{
	static const char suffixes[] = "0123456789NOPQRSTUVWX";
	char path[] = "Q:\\data2\\quest\\qd?.dat";

	if (argc >= 2)
		path[0] = argv[1][0];
	for (const char *suffix = suffixes; *suffix != '\0'; suffix++) {
		FILE *file;
		size_t got;

		path[sizeof path - 6] = *suffix;
		if ((file = fopen(path, "rb")) == NULL)
			continue;
		while ((got = fread(buffer, 1, sizeof buffer, file)) != 0)
			fwrite(buffer, 1, got, stdout);
		fclose(file);
	}
	return 0;
}

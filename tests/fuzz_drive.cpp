// SPDX-License-Identifier: ISC
// libFuzzer target: any bytes as a drive's byte source, through the ISO 9660,
// zip and disk image readers and the walk, for every question file: each
// found file is opened and read to its end. The same bytes are then read
// again through a source that gives at most 1,000 bytes a read and fails
// every other call with EINTR, as FUSE, NFS and slow drives may: the files,
// their bytes and the lines must be the same.

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "disk_image.h"
#include "drive.h"
#include "image_inflate.h"
#include "iso9660.h"
#include "zip.h"

static const unsigned char *input;
static std::string told;	// the lines, as the drive reported them
static int slow;
static unsigned long calls;

static long read_input(ByteSource *source, long long offset, void *buffer, size_t length, int *error)
{
	if (slow && calls++ % 2 == 0) {
		*error = EINTR;
		return -1;
	}
	if (offset >= source->size)
		return 0;
	if (slow && length > 1000)
		length = 1000;
	if ((long long)length > source->size - offset)
		length = (size_t)(source->size - offset);
	memcpy(buffer, input + offset, length);
	return (long)length;
}

static void tell_error(const char *name, int error)
{
	told += std::string(name) + ": " + strerror(error) + "\n";
}

static void tell_message(const char *name, const char *message)
{
	told += std::string(name) + ": " + message + "\n";
}

static const DriveReports reports = {tell_error, tell_message};

// What the drive gives for each question file, and every line it reported.
static std::string read_drive(size_t size)
{
	static const char suffixes[] = "0123456789NOPQRSTUVWX";
	static ByteSource source;
	static Drive drive;
	std::string got;

	source.read = read_input;
	source.size = (long long)size;
	source.inflate = image_inflate;
	memset(&drive, 0, sizeof drive);
	drive.shown = "image";
	drive.source = &source;
	drive.reports = &reports;
	drive_begin(&drive);
	forget_inflate();	// as the module does for another image
	told.clear();
	calls = 0;
	int iso = iso_image(&drive), zip = iso == 0 ? zip_archive(&drive) : 0;
	int disk = iso == 0 && zip == 0 ? disk_image(&drive) : 0;

	if (iso <= 0 && zip <= 0 && disk <= 0)
		return told;
	if ((iso ? iso_open(&drive) : zip ? zip_open(&drive) : disk_open(&drive)) != 0)
		return told;
	for (const char *suffix = suffixes; *suffix != '\0'; suffix++) {
		char path[] = "\\data2\\quest\\qd?.dat";
		DriveEntry found;
		DriveFile file;
		char buffer[8192];
		int error = 0;
		size_t taken;

		path[15] = *suffix;
		if (drive_find(&drive, path, &found) != drive_found || drive_open(&drive, &found, &file) != 0)
			continue;
		got += std::string("file ") + path + "\n";
		do {
			taken = drive_read(&drive, &file, buffer, sizeof buffer, &error);
			got.append(buffer, taken);
		} while (taken == sizeof buffer && error == 0);
		drive_close(&drive, &file);
	}
	char line[512];

	if (drive_nothing_found(&drive, "\\data2\\quest\\", line, sizeof line))
		got += std::string(line) + "\n";
	return got + told;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
	input = data;
	slow = 0;
	std::string whole = read_drive(size);
	slow = 1;
	std::string pieces = read_drive(size);

	if (whole != pieces) {
		fprintf(stderr, "short reads change what the drive gives:\n%s\n---\n%s\n", whole.c_str(),
			pieces.c_str());
		abort();
	}
	return 0;
}

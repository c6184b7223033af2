// SPDX-License-Identifier: ISC
// Resolves a DOS path on a POSIX host: drive L is the folder in $PAVEND_DRIVE_L
// (the current folder when that is unset or empty), and each name is found
// ignoring ASCII case, the exact spelling first, else the variant that sorts
// first by bytes.

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "drive.h"
#include "folder_names.h"
#include "image_drive.h"
#include "pavend.h"
#include "host_path.h"

char resolved[PATH_MAX];

// Appends "/name" to resolved at end (which marks its current end) in the
// spelling that the folder holds. Returns the new end, or NULL.
static char *find_name(char *end, const char *name, size_t length)
{
	char *limit = resolved + sizeof resolved;
	struct stat st;
	const char *spelling;

	if ((size_t)(limit - end) < length + 2)
		return NULL;
	end[0] = '/';
	memcpy(end + 1, name, length);
	end[length + 1] = '\0';
	if (lstat(resolved, &st) == 0)
		return end + length + 1;

	end[0] = '\0';
	spelling = spelling_in_folder(resolved[0] != '\0' ? resolved : "/", name, length);
	end[0] = '/';
	if (spelling == NULL)
		return NULL;
	memcpy(end + 1, spelling, length + 1);
	return end + length + 1;
}

static char *start_at_drive(char letter)
{
	const char *folder = drive_setting(letter);
	size_t length;

	if (folder == NULL)
		folder = ".";
	length = strlen(folder);
	while (length > 1 && folder[length - 1] == '/')
		length--;
	if (length >= sizeof resolved)
		return NULL;
	memcpy(resolved, folder, length);
	resolved[length] = '\0';
	// The root folder then takes its names after an empty prefix.
	return length == 1 && folder[0] == '/' ? resolved : resolved + length;
}

FILE *open_question_file(const char *path)
{
	const char *part, *image;
	char *end;
	struct stat st;
	int fd;
	FILE *file;

	if (path[0] == '\0' || path[1] != ':')
		return NULL;
	if ((image = drive_image(path[0])) != NULL)	// a disc image or an archive
		return open_image_question_file(image, path + 2);
	end = start_at_drive(path[0]);
	for (part = path + 2; end != NULL && *part != '\0';) {
		size_t length = strcspn(part, "\\");

		if (length != 0)
			end = find_name(end, part, length);
		part += length;
		if (*part == '\\')
			part++;
	}
	if (end == NULL)
		return NULL;

	fd = open(resolved, O_RDONLY | O_NOCTTY | O_NONBLOCK);
	if (fd < 0) {
		// Nothing of that name, or something other than a regular file, is
		// passed over; a regular file that is there but does not open is a
		// failure (permission denied, too many open files, I/O error).
		int error = errno;

		if (error != ENOENT && error != ENOTDIR && stat(resolved, &st) == 0 && S_ISREG(st.st_mode))
			report_error(error_name(path), error);
		return NULL;
	}
	if (fstat(fd, &st) != 0) {
		report_error(error_name(path), errno);
		close(fd);
		return NULL;
	}
	if (!S_ISREG(st.st_mode)) {
		close(fd);
		return NULL;
	}
	file = fdopen(fd, "rb");
	if (file == NULL) {
		report_error(error_name(path), errno);
		close(fd);
	}
	return file;
}

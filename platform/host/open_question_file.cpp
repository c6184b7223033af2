// SPDX-License-Identifier: ISC
// Opens a DOS path on a POSIX host: drive L is the folder in $PAVEND_DRIVE_L
// (the current folder when that is unset or empty), or a disc image there,
// and the drive layer finds each name as DOS would.

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "drive.h"
#include "folder_drive.h"
#include "host_drive.h"
#include "image_drive.h"
#include "pavend.h"

// The host file behind the question file opened last, for its error lines.
static char resolved[PATH_MAX];
static char error_line_name[PATH_MAX + 64];

FILE *open_question_file(const char *path)
{
	const HostDrive *drive;
	Drive *folder;
	DriveEntry found;
	const char *host;
	struct stat st;
	int fd;
	FILE *file;

	resolved[0] = '\0';
	if (path[0] == '\0' || path[1] != ':')
		return NULL;
	drive = host_drive(path[0]);
	if (drive->kind == drive_unusable)
		return NULL;
	if (drive->kind == drive_image)
		return open_image_question_file(drive->top, path + 2);
	folder = folder_drive(drive->top, drive->top_length);
	if (folder == NULL || drive_find(folder, path + 2, &found) != drive_found ||
	    (host = folder_path(folder)) == NULL)
		return NULL;
	memcpy(resolved, host, strlen(host) + 1);

	fd = open(resolved, O_RDONLY | O_NOCTTY | O_NONBLOCK);
	if (fd < 0) {
		// Gone since it was found, or something other than a regular file
		// by now, is passed over; a regular file that is there but does not
		// open is a failure (permission denied, too many open files, I/O
		// error).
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
	posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);	// read ahead far, as cat asks the kernel to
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

// The DOS path alone does not say which folder drive L stood for, so error
// lines name the host file beside it.
const char *error_name(const char *path)
{
	size_t path_length = strlen(path);
	size_t host_length = strlen(resolved);

	if (host_length == 0 || path_length + host_length + 4 > sizeof error_line_name)
		return path;
	memcpy(error_line_name, path, path_length);
	memcpy(error_line_name + path_length, " (", 2);
	memcpy(error_line_name + path_length + 2, resolved, host_length);
	memcpy(error_line_name + path_length + 2 + host_length, ")", 2);
	return error_line_name;
}

// SPDX-License-Identifier: ISC
// Resolves a DOS path on a POSIX host: drive L is the folder in $PAVEND_DRIVE_L
// (the current folder when that is unset or empty), or a disc image there,
// and each name is found ignoring ASCII case, the exact spelling first, else
// the variant that sorts first by bytes. The question folder is found once
// per run, and each file then takes one look-up of its own name.

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos_path.h"
#include "drive.h"
#include "folder_names.h"
#include "image_drive.h"
#include "pavend.h"

// The question folder of the paths asked for, as main forms it
// ("\data2\quest\"), and the host folder it resolved to.
static char folder_letter;
static char folder_dos[256];
static char folder_host[PATH_MAX];
static size_t folder_end;
static int folder_found;

// The host file behind the question file opened last, for its error lines.
static char resolved[PATH_MAX];
static char error_line_name[PATH_MAX + 64];

static int find_folder(const HostDrive *drive, const char *dos_folder, size_t length)
{
	if (folder_letter == drive->letter && strlen(folder_dos) == length &&
	    memcmp(folder_dos, dos_folder, length) == 0)
		return folder_found;
	folder_letter = drive->letter;
	memcpy(folder_dos, dos_folder, length);
	folder_dos[length] = '\0';
	memcpy(folder_host, drive->top, drive->top_length);
	folder_host[drive->top_length] = '\0';
	folder_end = drive->top_length;
	folder_found = resolve_dos_path(folder_host, sizeof folder_host, &folder_end, folder_dos) == NULL;
	return folder_found;
}

FILE *open_question_file(const char *path)
{
	const HostDrive *drive;
	const char *name;
	size_t end;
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
	name = strrchr(path + 2, '\\');
	name = name != NULL ? name + 1 : path + 2;
	if ((size_t)(name - (path + 2)) >= sizeof folder_dos ||
	    !find_folder(drive, path + 2, (size_t)(name - (path + 2))))
		return NULL;
	memcpy(resolved, folder_host, folder_end + 1);
	end = folder_end;
	if (!append_name(resolved, sizeof resolved, &end, name, strlen(name))) {
		resolved[0] = '\0';
		return NULL;
	}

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

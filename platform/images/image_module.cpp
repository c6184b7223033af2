// SPDX-License-Identifier: ISC
// The image module's one table, and what it does for each question file:
// open the image once a run as a drive of the kind its bytes show (ISO 9660
// and zip read here, other archives through libarchive), walk to the file
// and open a stream over it. Nothing is extracted.

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "disk_image.h"
#include "image_inflate.h"
#include "image_reader.h"
#include "iso9660.h"
#include "zip.h"

Drive image_drive;
int image_fd = -1;
long long image_size;

static const ImageCallbacks *image_calls;
static DriveReports reports;
static ByteSource image_bytes;
static DriveFile open_file;
static char image_path[PATH_MAX];
static char shown_path[PATH_MAX + 4];
static int image_kind_known;	// 1: read here, 2: through libarchive

void report_image(const char *why)
{
	if (!image_drive.reported)
		image_calls->report_message(image_drive.shown, why != NULL ? why : "cannot be read");
	image_drive.reported = 1;
}

static void start(const ImageCallbacks *callbacks)
{
	image_calls = callbacks;
	reports.report_error = callbacks->report_error;
	reports.report_message = callbacks->report_message;
}

// Drops everything read from the image so far (for tests that change it).
void forget_image()
{
	forget_stream();
	forget_index();
	forget_cache();
	forget_reader();
	forget_inflate();
	if (image_fd >= 0)
		close(image_fd);
	image_fd = -1;
	image_path[0] = '\0';
	image_kind_known = 0;
}

// Opens the image without waiting on it (something else, such as a FIFO, may
// have taken its place since the host looked), and only as a regular file.
static int open_image(const char *image)
{
	struct stat st;

	image_fd = open(image, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
	if (image_fd < 0 || fstat(image_fd, &st) != 0) {
		drive_error(&image_drive, errno);
		return 0;
	}
	if (!S_ISREG(st.st_mode)) {
		drive_damage(&image_drive, "is no longer a regular file");
		return 0;
	}
	image_size = (long long)st.st_size;
	image_source(&image_bytes, image_fd, image_size);
	return 1;
}

// The drive over image, its kind known from its bytes, ready for dos_path.
static int drive_ready(const char *image, const char *dos_path)
{
	if (strcmp(image, image_path) != 0) {
		forget_image();
		strncpy(shown_path, printable_name(image), sizeof shown_path - 1);
		image_drive.shown = shown_path;
		image_drive.reports = &reports;
		image_drive.source = &image_bytes;
		drive_begin(&image_drive);
		if (strlen(image) >= sizeof image_path) {
			drive_error(&image_drive, ENAMETOOLONG);
			return 0;
		}
		strcpy(image_path, image);
		if (!open_image(image))
			return 0;
		int iso = iso_image(&image_drive), zip = iso == 0 ? zip_archive(&image_drive) : 0;
		int disk = iso == 0 && zip == 0 ? disk_image(&image_drive) : 0;

		if (iso < 0 || zip < 0 || disk < 0 ||
		    ((iso || zip || disk) &&
		     (iso ? iso_open(&image_drive) : zip ? zip_open(&image_drive) : disk_open(&image_drive)) != 0)) {
			image_drive.broken = 1;
			return 0;
		}
		image_kind_known = iso || zip || disk ? 1 : 2;
	}
	if (image_drive.broken)
		return 0;
	return image_kind_known == 1 || archive_open(&image_drive, dos_path) == 0;
}

static FILE *open_in_image(const char *image, const char *dos_path)
{
	DriveEntry found;

	if (!drive_ready(image, dos_path) || drive_find(&image_drive, dos_path, &found) != drive_found ||
	    drive_open(&image_drive, &found, &open_file) != 0)
		return NULL;
	return open_drive_stream(&image_drive, &open_file);
}

static int read_in_image(FILE *file, char *buffer, size_t size, int *error, size_t *got)
{
	return read_drive_stream(file, buffer, size, error, got);
}

static int nothing_found(const char *image, const char *dos_dir, char *line, size_t size)
{
	return drive_ready(image, dos_dir) && drive_nothing_found(&image_drive, dos_dir, line, size);
}

extern "C" __attribute__((visibility("default"))) const ImageModule pavend_image_module_3 = {
	image_module_version, sizeof(ImageModule), start, open_in_image, read_in_image, nothing_found,
};

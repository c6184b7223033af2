// SPDX-License-Identifier: ISC
// The image module's one table, and what it does for each question file:
// open the image once a run, find the entry, open a stream over it.
//
// Question files straight out of a disc image or an archive (ISO 9660 with
// Joliet or Rock Ridge, zip, 7z, tar, cpio, lha, cab and what else libarchive
// reads). Nothing is extracted: an entry's bytes reach the lister through a
// stdio stream over libarchive, or, for a file of a plain ISO image, straight
// from the image.

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "image_reader.h"

const ImageCallbacks *image_calls;
const char *image_shown;
int image_fd = -1;
long long image_size;
int image_broken;

static char image_path[PATH_MAX];
static char shown_path[PATH_MAX + 4];
static int image_reported;	// one line about the image is enough for a run

void report_image(const char *why)
{
	if (!image_reported)
		image_calls->report_message(image_shown, why != NULL ? why : "cannot be read");
	image_reported = 1;
}

static void start(const ImageCallbacks *callbacks)
{
	image_calls = callbacks;
}

// Drops everything read from the image so far (for tests that change it).
void forget_image()
{
	forget_stream();
	forget_index();
	forget_cache();
	forget_iso();
	forget_reader();
	if (image_fd >= 0)
		close(image_fd);
	image_fd = -1;
	image_path[0] = '\0';
	image_broken = 0;
	image_reported = 0;
}

// Opens the image without waiting on it (something else, such as a FIFO, may
// have taken its place since the host looked), and only as a regular file.
static int open_image(const char *image)
{
	struct stat st;

	image_fd = open(image, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
	if (image_fd < 0) {
		image_calls->report_error(image_shown, errno);
		return 0;
	}
	if (fstat(image_fd, &st) != 0) {
		image_calls->report_error(image_shown, errno);
		return 0;
	}
	if (!S_ISREG(st.st_mode)) {
		report_image("is no longer a regular file");
		return 0;
	}
	image_size = (long long)st.st_size;
	return 1;
}

static FILE *open_in_image(const char *image, const char *dos_path)
{
	FoundFile found;

	if (strcmp(image, image_path) != 0) {
		forget_image();
		strncpy(shown_path, printable_name(image), sizeof shown_path - 1);
		image_shown = shown_path;
		if (strlen(image) >= sizeof image_path) {
			image_calls->report_error(image_shown, ENAMETOOLONG);
			image_broken = 1;
			return NULL;
		}
		strcpy(image_path, image);
		if (!open_image(image))
			image_broken = 1;
	}
	if (image_broken)
		return NULL;
	return find_entry(dos_path, &found) >= 0 && !image_broken ? open_entry(&found) : NULL;
}

static int read_in_image(FILE *file, char *buffer, size_t size, int *error, size_t *got)
{
	return read_entry_stream(file, buffer, size, error, got);
}

extern "C" __attribute__((visibility("default"))) const ImageModule pavend_image_module_2 = {
	image_module_version, sizeof(ImageModule), start, open_in_image, read_in_image,
};

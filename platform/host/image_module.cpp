// SPDX-License-Identifier: ISC
// The disc image and archive reader (image_file.cpp, with libarchive and its
// decompressors) is a module of its own, loaded only when a drive names a
// file: a listing from a folder then maps none of it, and stays small.
// This side offers the reader's interface and hands the calls on.

#include <dlfcn.h>
#include <limits.h>
#include <string.h>
#include <unistd.h>

#include "drive.h"
#include "image_file.h"
#include "pavend.h"

typedef int open_function(const char *path, FILE **file);
typedef int read_function(FILE *file, char *buffer, size_t size, int *error, size_t *got);
typedef void forget_function();

static void *module;
static read_function *read_in_image;
static forget_function *forget_in_image;

// The module beside the program (in a build tree), else where an installation
// keeps it: found from the program's own folder, so that an installation can
// move, or where it was to be installed.
static void *load_module()
{
	static const char *const beside_program[] = {
		PAVEND_MODULE_NAME, PAVEND_MODULE_FROM_PROGRAM "/" PAVEND_MODULE_NAME,
	};
	char path[PATH_MAX + sizeof beside_program[1]];
	ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);

	if (length > 0) {
		path[length] = '\0';
		for (const char *name : beside_program) {
			strcpy(strrchr(path, '/') + 1, name);
			if (access(path, F_OK) == 0)
				return dlopen(path, RTLD_NOW | RTLD_LOCAL);
		}
	}
	return dlopen(PAVEND_MODULE_DIR "/" PAVEND_MODULE_NAME, RTLD_NOW | RTLD_LOCAL);
}

int open_image_question_file(const char *path, FILE **file)
{
	static open_function *open_in_image;
	static int module_failed;
	const HostDrive *drive;
	const char *image;

	if (path[0] == '\0' || path[1] != ':' || (drive = host_drive(path[0]))->kind != drive_image)
		return 0;
	image = drive->top;
	*file = NULL;
	if (module == NULL && !module_failed) {
		module = load_module();
		if (module != NULL) {
			open_in_image = (open_function *)dlsym(module, "open_image_question_file");
			read_in_image = (read_function *)dlsym(module, "read_image_question_file");
			forget_in_image = (forget_function *)dlsym(module, "forget_image");
		}
		if (open_in_image == NULL || read_in_image == NULL || forget_in_image == NULL) {
			// Once a run: without the reader no file of the image can be listed.
			const char *why = dlerror();

			module_failed = 1;
			report_message(image, why != NULL ? why : "the image reader does not load");
		}
	}
	return module_failed ? 1 : open_in_image(path, file);
}

int read_image_question_file(FILE *file, char *buffer, size_t size, int *error, size_t *got)
{
	return read_in_image != NULL && read_in_image(file, buffer, size, error, got);
}

void forget_image()
{
	if (forget_in_image != NULL)
		forget_in_image();
}

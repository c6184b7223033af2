// SPDX-License-Identifier: ISC
// The disc image and archive reader is a module of its own (pavend-images.so,
// with libarchive and its decompressors), loaded only when a drive names a
// file: a listing from a folder then maps none of it, and stays small. This
// side finds the module, takes its one table and hands the calls on.

#include <dlfcn.h>
#include <limits.h>
#include <string.h>
#include <unistd.h>

#include "image_drive.h"
#include "image_module.h"
#include "pavend.h"

static const ImageModule *module;

static const ImageCallbacks callbacks = {report_error, report_message};

// Puts folder's part of program (up to its last '/') and then name into
// path, a buffer of size bytes. Returns 0 when they do not fit.
static int beside(char *path, size_t size, const char *program, size_t length, const char *name)
{
	const char *slash = (const char *)memrchr(program, '/', length);
	size_t folder = slash != NULL ? (size_t)(slash - program) + 1 : 0;
	size_t name_length = strlen(name);

	if (folder + name_length >= size)
		return 0;
	memcpy(path, program, folder);
	memcpy(path + folder, name, name_length + 1);
	return 1;
}

// The module beside the program (in a build tree), else where an installation
// keeps it: found from the program's own folder, so that an installation can
// move, or where it was to be installed.
static void *load_module()
{
	static const char *const beside_program[] = {
		PAVEND_MODULE_NAME, PAVEND_MODULE_FROM_PROGRAM "/" PAVEND_MODULE_NAME,
	};
	char program[PATH_MAX];
	char path[PATH_MAX];
	ssize_t length = readlink("/proc/self/exe", program, sizeof program);

	if (length > 0 && (size_t)length < sizeof program)
		for (const char *name : beside_program)
			if (beside(path, sizeof path, program, (size_t)length, name) &&
			    access(path, F_OK) == 0)
				return dlopen(path, RTLD_NOW | RTLD_LOCAL);
	return dlopen(PAVEND_MODULE_DIR "/" PAVEND_MODULE_NAME, RTLD_NOW | RTLD_LOCAL);
}

static int module_loaded(const char *image)
{
	static int failed;

	if (module == NULL && !failed) {
		void *loaded = load_module();
		const ImageModule *table =
			loaded != NULL ? (const ImageModule *)dlsym(loaded, PAVEND_IMAGE_MODULE_SYMBOL) : NULL;
		const char *why = dlerror();

		if (table != NULL && table->version == image_module_version &&
		    table->size == sizeof(ImageModule)) {
			module = table;
			module->start(&callbacks);
		} else {
			// Once a run: without the reader no file of the image can be listed.
			failed = 1;
			report_message(printable_name(image),
				       why != NULL ? why : "the image reader does not load");
		}
	}
	return module != NULL;
}

FILE *open_image_question_file(const char *image, const char *dos_path)
{
	return module_loaded(image) ? module->open_question_file(image, dos_path) : NULL;
}

int image_nothing_found(const char *image, const char *dos_dir, char *line, size_t size)
{
	return module_loaded(image) && module->nothing_found(image, dos_dir, line, size);
}

int read_image_question_file(FILE *file, char *buffer, size_t size, int *error, size_t *got)
{
	return module != NULL && module->read_question_file(file, buffer, size, error, got);
}

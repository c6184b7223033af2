// SPDX-License-Identifier: ISC
// OS/2 finds the drive and the case of names itself. What it is not trusted
// with is a name that is no regular file: some systems open a folder, and a
// device or pipe opens as one. Those are passed over in silence, so their
// kind is asked before the open and the handle's kind after it.

#include <errno.h>

#include "doscalls.h"
#include "pavend.h"

FILE *open_question_file(const char *path)
{
	struct file_status status;
	unsigned long type;
	unsigned long device_attributes;
	FILE *file;

	if (dos_query_path_info(path, file_status_level, &status, sizeof status) != 0 ||
	    (status.attributes & file_attribute_folder) != 0)
		return NULL;
	file = fopen(path, "rb");
	if (file == NULL) {
		// It was there a moment ago: a file that exists and does not open is a fault.
		if (errno != ENOENT)
			report_error(path, errno);
		return NULL;
	}
	if (dos_query_handle_type(file->handle, &type, &device_attributes) != 0 ||
	    (type & 0xFF) != handle_type_file) {
		fclose(file);
		return NULL;
	}
	return file;
}

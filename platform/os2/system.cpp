// SPDX-License-Identifier: ISC
// The C library's system calls over DOSCALLS.

#include "doscalls.h"
#include "system.h"

// Standard output and standard error are in text mode.
const char system_line_end[] = "\r\n";

int system_open(const char *path, system_handle *handle)
{
	unsigned long opened;
	unsigned long action;
	dos_result result = dos_open(path, &opened, &action, 0, 0, open_fail_if_new_open_if_exists,
				     open_read_only | open_deny_none | open_fail_on_error, NULL);

	if (result != 0)
		return errno_from_code(result);
	*handle = opened;
	return 0;
}

int system_read(system_handle handle, void *buffer, size_t count, size_t *done)
{
	unsigned long got;
	dos_result result = dos_read(handle, buffer, count, &got);

	if (result != 0)
		return errno_from_code(result);
	*done = got;
	return 0;
}

int system_write(system_handle handle, const void *buffer, size_t count, size_t *done)
{
	unsigned long written;
	dos_result result = dos_write(handle, buffer, count, &written);

	if (result != 0)
		return errno_from_code(result);
	*done = written;
	return 0;
}

// whence is 0, 1 or 2, as DosSetFilePtr numbers them too.
int system_seek(system_handle handle, long offset, int whence)
{
	unsigned long position;
	dos_result result = dos_set_file_pointer(handle, offset, (unsigned long)whence, &position);

	return result != 0 ? errno_from_code(result) : 0;
}

int system_close(system_handle handle)
{
	dos_result result = dos_close(handle);

	return result != 0 ? errno_from_code(result) : 0;
}

// The low byte, as DOS keeps it, so that main's -1 ends with 255 here too.
void system_exit(int status)
{
	dos_exit(exit_process, (unsigned char)status);
	__builtin_unreachable();
}

// SPDX-License-Identifier: ISC
// The C library's system calls over INT 21h.

#include "dos_call.h"
#include "system.h"

// Standard output and standard error are in text mode.
const char system_line_end[] = "\r\n";

int system_open(const char *path, system_handle *handle)
{
	dos_word result;

	if (dos_open(path, &result))
		return errno_from_code(result);
	*handle = result;
	return 0;
}

// One call moves at most 0xFFF0 bytes; a caller that wants more asks again.
static int transfer(dos_word service, system_handle handle, const void *buffer, size_t count,
		    size_t *done)
{
	dos_word result;

	if (dos_transfer(service, (dos_word)handle, buffer, count > 0xFFF0 ? 0xFFF0 : (dos_word)count,
			 &result))
		return errno_from_code(result);
	*done = result;
	return 0;
}

int system_read(system_handle handle, void *buffer, size_t count, size_t *done)
{
	return transfer(0x3F, handle, buffer, count, done);
}

int system_write(system_handle handle, const void *buffer, size_t count, size_t *done)
{
	return transfer(0x40, handle, buffer, count, done);
}

int system_seek(system_handle handle, long offset, int whence)
{
	dos_word result;

	if (dos_seek((dos_word)handle, (unsigned long)offset, (unsigned char)whence, &result))
		return errno_from_code(result);
	return 0;
}

int system_close(system_handle handle)
{
	dos_word result;

	if (dos_close((dos_word)handle, &result))
		return errno_from_code(result);
	return 0;
}

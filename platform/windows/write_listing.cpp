// SPDX-License-Identifier: ISC
// The Windows listing leaves the buffer with its CR LF in place already (the
// line end in pavend_platform.h, and put_record_texts for a LF inside a
// text), so it goes to standard output as it stands, in one call, straight
// to the system: the system error of a write that failed is then still there
// when output_reader_gone asks for it (under Wine the runtime's own write
// leaves none).

#include <errno.h>
#include <windows.h>

#include "pavend.h"

static_assert(line_end_length == 2, "the lister forms the CR LF of Windows' text files itself");
static_assert(PAVEND_OUTPUT_BUFFER <= 0x40000000, "one call may take the whole buffer");

// The errno value for the system error of a failed write, as the C runtime
// gives it.
static int errno_from_system(DWORD error)
{
	switch (error) {
	case ERROR_DISK_FULL:
	case ERROR_HANDLE_DISK_FULL:
		return ENOSPC;
	case ERROR_BROKEN_PIPE:
		return EPIPE;
	case ERROR_ACCESS_DENIED:
		return EACCES;
	case ERROR_INVALID_HANDLE:
		return EBADF;
	default:
		return EINVAL;
	}
}

int write_listing(const char *bytes, size_t length)
{
	HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);

	while (length != 0) {
		DWORD written;

		if (!WriteFile(output, bytes, (DWORD)length, &written, NULL))
			return errno_from_system(GetLastError());
		if (written == 0)
			return ENOSPC;	// a device that takes nothing and says nothing
		bytes += written;
		length -= written;
	}
	return 0;
}

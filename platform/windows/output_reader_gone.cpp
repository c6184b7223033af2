// SPDX-License-Identifier: ISC
// A write to a pipe whose reader has gone comes back as EINVAL, as the C
// library reports it and write_listing.cpp too, as real invalid arguments do; the system error of the failed write,
// still the thread's last error, tells the closed pipe apart. Windows says
// ERROR_BROKEN_PIPE or ERROR_NO_DATA (the pipe is being closed), Wine
// ERROR_PIPE_NOT_CONNECTED.

#include <errno.h>
#include <windows.h>

#include "pavend.h"

int output_reader_gone(int error)
{
	DWORD system_error = GetLastError();

	if (error == EPIPE)
		return 1;
	return error == EINVAL && (system_error == ERROR_BROKEN_PIPE || system_error == ERROR_NO_DATA ||
				   system_error == ERROR_PIPE_NOT_CONNECTED);
}

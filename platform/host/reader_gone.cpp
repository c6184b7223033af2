// A POSIX pipe whose reader has gone fails a write with EPIPE (when SIGPIPE
// has not ended the process already).

#include <errno.h>

#include "pavend.h"

int output_reader_gone(int error)
{
	return error == EPIPE;
}

// Under this library a closed pipe is EPIPE: errno_from_code gives it for
// the system's broken-pipe code, which DOS, without pipes, never returns.

#include <errno.h>

#include "pavend.h"

int output_reader_gone(int error)
{
	return error == EPIPE;
}

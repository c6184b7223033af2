// SPDX-License-Identifier: ISC
// The end of the process: standard output holds nothing back, so there is
// nothing to flush.

#include <stdlib.h>

#include "system.h"

void exit(int status)
{
	system_exit(status);
}

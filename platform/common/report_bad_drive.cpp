// SPDX-License-Identifier: ISC
// DOS, OS/2 and the browser's module: after "Bad Drive Letter" nothing more
// is said, as the message on standard output and the status are the whole
// answer there.

#include "pavend.h"

void report_bad_drive(const char *)
{
}

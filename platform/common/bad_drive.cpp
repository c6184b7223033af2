// SPDX-License-Identifier: ISC
// After "Bad Drive Letter" nothing more is said: the message on standard
// output and the status are the whole answer.

#include "pavend.h"

void report_bad_drive(const char *)
{
}

// SPDX-License-Identifier: ISC
// The page's module: a path names its file in full; a locating run that
// found no question file and met no fault says where it looked, in the
// drive layer's words, as the host does ("no folder data2/quest in NAME").
// The status stays 0: an empty drive is no fault.

#include "locate.h"
#include "page_drive.h"
#include "pavend.h"

const char *error_name(const char *path)
{
	return path;
}

void report_no_question_files(const char *)
{
	static char line[4608];
	Drive *drive = locating && located_files() == 0 ? page_drive(drive_letter) : NULL;

	// A walk still waiting for bytes says nothing: the host runs it again.
	if (drive == NULL || locate_waited() || drive->broken)
		return;
	if (!drive_nothing_found(drive, question_dir, line, sizeof line) || drive->pending)
		return;
	flush_output();
	fputs(PAVEND_PROGRAM_NAME ": ", stderr);
	write_error_text(line);
	fputs("\n", stderr);
}

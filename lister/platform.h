// SPDX-License-Identifier: ISC
// What a platform supplies to the lister: a few settings and eight functions.
// Nothing else in lister/ differs between builds. Each entry says what it
// must do and which file supplies it for which build; a build links exactly
// one body of each function, chosen by that platform folder's CMakeLists.txt.
//
// Builds: host (POSIX, drives are folders or disc images), windows (MinGW-w64
// console), dos (PAVENDOS.EXE, real mode), os2 (PAVEND.EXE, 32-bit), wasm
// (the browser page's module, whose drives the page's JavaScript holds).
// platform/common holds the bodies that several builds share, and the named
// defaults that a platform's own body may call.
//
// A new platform is a folder platform/<name> with its pavend_platform.h (the
// settings below) and one body of each function here, taken from
// platform/common where the default fits; its CMakeLists.txt names every
// body it links. Hosted (a C library of the system's own, as Windows):
// add the folder to the top CMakeLists.txt's choice of PAVEND_PLATFORM, where
// the lister and main are linked with it. Freestanding (no C library, as DOS
// and OS/2): the shared C library in platform/libc over the folder's own
// system calls (platform/libc/system.h: open, read, write, seek, close,
// exit, and the line end of text mode), start-up code that takes the
// system's argument text, splits it with split_arguments
// (platform/libc/arguments.h) and calls main, a linker script that lays out
// the executable, and one call of pavend_freestanding_program
// (cmake/freestanding.cmake) for its machine flags. Drives whose paths are
// the system's own need nothing more; drives of images take the drive layer
// (drive/drive.h) as the host's image module and the browser's module do.
// Then a column of the test table: the builds a case runs on (tests/cases.py
// case(builds=...)), and a runner that starts the program under the system
// or its emulator (tests/run_dos.py is the smallest).

#ifndef PAVEND_PLATFORM_CONTRACT_H
#define PAVEND_PLATFORM_CONTRACT_H

#include <stdio.h>

// Settings, from platform/<build>/pavend_platform.h:
// - PAVEND_PROGRAM_NAME: the name that begins every line on standard error.
// - PAVEND_READ_RECORDS: records read per fill of the reader's buffer; large
//   where a system call costs more than the bytes it moves.
// - PAVEND_OUTPUT_BUFFER: bytes of standard output held before a write; at
//   least one block of the longest record.
// - PAVEND_LINE_END: the bytes that end each line the lister forms; "\n"
//   unless a platform names its own. DOS, OS/2 and Windows name "\r\n", so
//   that their listing leaves the buffer as it stands, with no second pass
//   over its bytes.
#include "pavend_platform.h"

#ifndef PAVEND_LINE_END
#define PAVEND_LINE_END "\n"
#endif

struct QuestionRecord;

// Opens a question file by its path as main forms it ("Q:\data2\quest\qd0.dat"),
// for reading in binary. NULL when there is nothing to list: no regular file
// of that name, which is passed over in silence, or a failure that the
// platform has reported through report_error or report_message.
// host: platform/host/open_question_file.cpp; windows, dos, os2, wasm: their
// folder's open_question_file.cpp.
FILE *open_question_file(const char *path);

// Reads the question file on into buffer, size bytes or as many as the file
// still holds. A short count means its end or an error, whose errno then goes
// to *error, or -1 where the platform tells the failure itself when the file
// is closed (a file of an image whose reader names the cause); a read that
// failed is not tried again, even after it brought some bytes: on DOS that
// would ask the user about the same fault twice.
// host: platform/host/read_question_file.cpp (an image's file straight from
// the image reader, else read_question_stream); windows, dos, os2, wasm:
// platform/common/read_question_file.cpp.
size_t read_question_file(FILE *file, char *buffer, size_t size, int *error);

// The name that error lines give the question file at path: the path itself,
// or with the file it stands for on the host, as
// "Q:\data2\quest\qd0.dat (/media/cd/DATA2/QUEST/QD0.DAT)". Valid until the
// next question file is opened.
// host: platform/host/open_question_file.cpp, which owns that host path;
// windows: platform/windows/messages.cpp; dos, os2, wasm:
// platform/common/real_drives.cpp.
const char *error_name(const char *path);

// Called once at the end of a run that met no question file at all and
// reported nothing, with the argument that named the drive (NULL when there
// was none); standard output is settled already. DOS and OS/2 stay silent,
// as an empty drive is no error there; the host, whose drives are folders it
// was told of, and Windows write one line on standard error that says where
// they looked, and, when the argument is more than a letter and its colon
// (a folder given in the drive's place), that it named only the drive.
// host: platform/host/report_no_question_files.cpp; windows:
// platform/windows/messages.cpp; dos, os2: platform/common/real_drives.cpp;
// wasm: platform/wasm/nothing_found.cpp.
void report_no_question_files(const char *argument);

// Called after "Bad Drive Letter" has gone to standard output, with the
// argument that does not begin with a letter; standard output and the status
// are settled already. The host and Windows write one line on standard error
// that says how to call the program, or, for what looks like an option or a
// path, what to do instead; DOS and OS/2 stay silent.
// host: platform/host/usage.cpp; windows: platform/windows/usage.cpp; dos,
// os2, wasm: platform/common/report_bad_drive.cpp.
void report_bad_drive(const char *argument);

// Puts the record's five texts at out in their order, each LF in them as
// PAVEND_LINE_END and each followed by its text end (text_ends in pavend.h),
// and returns the end of what it put. It
// may write past that end, but not beyond where a block of full texts would
// end, plus text_end_width: wide copies, where a platform has them, live there.
// host and windows on x86: platform/x86/put_record_texts.cpp (AVX2 where the
// processor has it, else put_record_texts_by_field; on Windows each LF in a
// text as CR LF); os2: platform/os2/put_record_texts.cpp (SSE2 where the
// processor has it, else words; each LF in a text as CR LF); wasm:
// platform/wasm/put_record_texts.cpp (128-bit SIMD); dos:
// platform/dos/put_record_texts.cpp (string instructions, each LF in a text
// as CR LF); other processors: platform/common/put_record_texts.cpp.
char *put_record_texts(char *out, const QuestionRecord *record);

// Writes length bytes of the listing, whose lines end in PAVEND_LINE_END as
// the lister forms them, to standard output, each line end as the system's
// text files end a line, and leaves nothing held back; returns 0, or the
// errno value of the write that failed.
// dos, os2: platform/common/write_listing_system.cpp, windows: its folder's
// write_listing.cpp (the bytes as they stand, CR LF already, one system call
// per buffer); host, wasm: platform/common/write_listing.cpp (the C
// library's stream).
int write_listing(const char *bytes, size_t length);

// Whether a write to standard output that failed with error (errno) failed
// because its reader went away, as when a pipe's reader ends early; the run
// then ends quietly.
// windows: platform/windows/output_reader_gone.cpp; host, dos, os2, wasm:
// platform/common/output_reader_gone.cpp.
int output_reader_gone(int error);

#endif

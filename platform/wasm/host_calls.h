// SPDX-License-Identifier: ISC
// The calls that the JavaScript host (host.js) supplies to the module, each
// an import of the module "pavend". Each returns 0 or an errno value, unless
// it says otherwise. Offsets and sizes cross as doubles, which JavaScript
// holds as numbers, exact to 2^53.

#ifndef PAVEND_HOST_CALLS_H
#define PAVEND_HOST_CALLS_H

#include <stddef.h>

#define HOST_CALL(name) __attribute__((import_module("pavend"), import_name(name)))

// What a drive letter stands for in the host.
enum { host_no_drive = 0, host_folder = 1, host_image = 2 };

// How the bytes of a question file that a locating run found are read.
enum {
	located_file = 0,	// the file of the host's folder whose id is given
	located_bytes = 1,	// the bytes of the runs told, as they stand
	located_deflated = 2	// the bytes of the runs told, inflating to size
};

extern "C" {
// path is a DOS path, NUL-ended, as a listing run's table holds it; any
// other path gives ENOENT.
HOST_CALL("open") int host_open(const char *path, unsigned int *handle);
HOST_CALL("read") int host_read(unsigned int handle, void *buffer, size_t count, size_t *done);
HOST_CALL("write") int host_write(unsigned int handle, const void *bytes, size_t count,
				  size_t *done);
HOST_CALL("seek") int host_seek(unsigned int handle, long offset, int whence);
HOST_CALL("close") int host_close(unsigned int handle);
// Does not come back: the host unwinds the run.
[[noreturn]] HOST_CALL("exit") void host_exit(int status);

// What drive letter (its byte) stands for: host_no_drive, host_folder or
// host_image, with its name for lines in shown (NUL-ended, cut to room)
// and an image's size in *size.
HOST_CALL("drive") int host_drive(int letter, char *shown, size_t room, double *size);
// The entries of the folder at path (length bytes, names joined by '/', ""
// for the top), from its entry first on, as many as fit room bytes at
// buffer, each as 7 bytes and its name: its kind (DriveEntryKind), its
// name's length (16 bits) and its id (32 bits), little-endian. Returns how
// many (0 after the last), -1 when the host does not hold them yet, or
// -2 when the folder cannot be read.
HOST_CALL("list") int host_list(const char *path, size_t length, unsigned first, void *buffer, size_t room);
// Up to length bytes of the image at offset into buffer: how many, or -1
// with *error (source_pending when the host does not hold them yet; it then
// reads them, through span_end when that lies further on).
HOST_CALL("read_image") long host_read_image(double offset, void *buffer, size_t length, double span_end,
					     int *error);
// The bytes of the raw deflate stream of compressed bytes at start, from
// position of its output on: as ByteSource's inflate.
HOST_CALL("inflate") long host_inflate(double start, double compressed, double position, void *buffer,
				       size_t length, int *error);
// The next run of the bytes of a question file of an image that a locating
// run is about to tell (host_located): length bytes of the image at at, in
// the file's order.
HOST_CALL("located_run") void host_located_run(double at, double length);
// A locating run found dos_path (as main formed it): how its bytes are read
// (located_file with id, else from the runs told before it, deflated or
// as they stand, size once read; offset and stored: where its first run
// lies), a record (record_size bytes) that the host hands back to the
// module that checks the file as it is listed, and its path in the drive's
// spelling ("DATA2/QUEST/QD0.DAT"), or NULL for a file of the host's
// folder, whose name the host has.
HOST_CALL("located") void host_located(const char *dos_path, int how, unsigned id, double offset,
				       double stored, double size, const void *record, size_t record_size,
				       const char *drive_path);
// Run index of the file that a check is fed (host_located_run's, in their
// order): 0 with where it lies, or 1 past the last.
HOST_CALL("file_run") int host_file_run(unsigned index, double *at, double *length);
}

#endif

// SPDX-License-Identifier: ISC
// The OS/2 kernel services this program calls, all in DOSCALLS. Each is
// reached through a 32-bit slot that the loader fills with its address (an
// import by ordinal), so every call is an indirect call through its slot.
// The 32-bit system linkage is gcc's own -m32 default: arguments pushed right
// to left and removed by the caller, the result in EAX, and EBX, ESI, EDI and
// EBP kept. Each service returns 0 or an OS/2 error code.

#ifndef PAVEND_OS2_DOSCALLS_H
#define PAVEND_OS2_DOSCALLS_H

typedef unsigned long dos_result;

// DosOpen: how to open (open_flags) and for what (open_mode).
enum {
	open_fail_if_new_open_if_exists = 0x0001,
	open_read_only = 0x0000,
	open_deny_none = 0x0040,
	open_fail_on_error = 0x2000	// media errors come back to us, not as a pop-up
};

// DosQueryPathInfo and DosQueryFileInfo, level 1: the file-status record.
enum { file_status_level = 1 };
struct file_status {
	unsigned short dates_and_times[6];	// created, last read, last written
	unsigned long size;
	unsigned long allocated;
	unsigned long attributes;
};
static_assert(sizeof(file_status) == 24, "the file-status record of level 1");
enum { file_attribute_folder = 0x10 };

// DosQueryHType: the low byte of the type says what a handle is (1 is a
// device, 2 a pipe).
enum { handle_type_file = 0 };

// DosExit: end the whole process, not just this thread.
enum { exit_process = 1 };

extern "C" {
extern dos_result (*const dos_query_path_info)(const char *path, unsigned long level,
						void *status, unsigned long status_size);
extern dos_result (*const dos_query_handle_type)(unsigned long handle, unsigned long *type,
						  unsigned long *device_attributes);
extern void (*const dos_exit)(unsigned long action, unsigned long status);
extern dos_result (*const dos_set_file_pointer)(unsigned long handle, long offset,
						 unsigned long whence, unsigned long *position);
extern dos_result (*const dos_close)(unsigned long handle);
extern dos_result (*const dos_open)(const char *path, unsigned long *handle,
				     unsigned long *action, unsigned long size,
				     unsigned long attributes, unsigned long open_flags,
				     unsigned long open_mode, void *extended_attributes);
extern dos_result (*const dos_read)(unsigned long handle, void *buffer, unsigned long count,
				     unsigned long *done);
extern dos_result (*const dos_write)(unsigned long handle, const void *buffer,
				      unsigned long count, unsigned long *done);
}

#endif

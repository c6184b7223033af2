// SPDX-License-Identifier: ISC
// The string functions the lister calls, and those the compiler may call.

#include <errno.h>
#include <string.h>

// The functions themselves, under the in-line forms that string.h gives them.
#undef memcpy
#undef memchr

void *memcpy(void *to, const void *from, size_t length)
{
	copy_bytes((char *)to, (const char *)from, length);
	return to;
}

void *memset(void *to, int byte, size_t length)
{
	fill_bytes((char *)to, byte, length);
	return to;
}

void *memchr(const void *bytes, int byte, size_t length)
{
	return (void *)find_byte((const char *)bytes, byte, length);
}

size_t strlen(const char *text)
{
	const char *end = text;

	while (*end != '\0')
		end++;
	return (size_t)(end - text);
}

char *strerror(int error)
{
	switch (error) {
	case ENOENT:
		return (char *)"No such file or directory";
	case EBADF:
		return (char *)"Bad file descriptor";
	case EACCES:
		return (char *)"Permission denied";
	case EMFILE:
		return (char *)"Too many open files";
	case ENOSPC:
		return (char *)"No space left on device";
	case EINVAL:
		return (char *)"Invalid argument";
	default:
		return (char *)"Input/output error";
	}
}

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

int memcmp(const void *a, const void *b, size_t length)
{
	const unsigned char *x = (const unsigned char *)a, *y = (const unsigned char *)b;

	for (size_t i = 0; i < length; i++)
		if (x[i] != y[i])
			return x[i] - y[i];
	return 0;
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
	case ENAMETOOLONG:
		return (char *)"File name too long";
	case ELOOP:
		return (char *)"Too many levels of symbolic links";
	default:
		return (char *)"Input/output error";
	}
}

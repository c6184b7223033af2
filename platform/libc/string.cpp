// The string functions the lister calls, and those the compiler may call.

#include <errno.h>
#include <string.h>

void *memcpy(void *to, const void *from, size_t length)
{
	char *t = (char *)to;
	const char *f = (const char *)from;

	while (length-- != 0)
		*t++ = *f++;
	return to;
}

void *memset(void *to, int byte, size_t length)
{
	char *t = (char *)to;

	while (length-- != 0)
		*t++ = (char)byte;
	return to;
}

void *memchr(const void *bytes, int byte, size_t length)
{
	const unsigned char *b = (const unsigned char *)bytes;

	for (; length != 0; b++, length--)
		if (*b == (unsigned char)byte)
			return (void *)b;
	return NULL;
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

// The string functions the lister calls, and those the compiler may call.

#include <errno.h>
#include <string.h>

// The string instructions, which run a byte (or four, on a 386) a step
// without a loop around them; the same code serves 16-bit real mode,
// where only SI, DI and CX count, and 32-bit flat mode. The direction flag
// is clear, as start-up leaves it.
void *memcpy(void *to, const void *from, size_t length)
{
	void *end = to;
	size_t words = length / 4;

	// Four bytes a step while there are four, then the rest.
	asm volatile("rep movsl" : "+D"(end), "+S"(from), "+c"(words) : : "memory");
	length %= 4;
	asm volatile("rep movsb" : "+D"(end), "+S"(from), "+c"(length) : : "memory");
	return to;
}

void *memset(void *to, int byte, size_t length)
{
	void *end = to;

	asm volatile("rep stosb" : "+D"(end), "+c"(length) : "a"(byte) : "memory");
	return to;
}

void *memchr(const void *bytes, int byte, size_t length)
{
	const char *after = (const char *)bytes;
	bool found;

	if (length == 0)
		return NULL;
	// Stops one past the first match, with the zero flag set, or at the end.
	asm volatile("repne scasb"
		     : "+D"(after), "+c"(length), "=@ccz"(found)
		     : "a"(byte)
		     : "memory");
	return found ? (void *)(after - 1) : NULL;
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

// SPDX-License-Identifier: ISC
// The Windows listing: each LF put in as CR LF while the block is staged, and
// the block written to standard output as it stands (binary), in one call.
// The C runtime's text mode would look at every byte again as it writes. Sixteen
// bytes a step with SSE2, which every x86-64 processor has, or 32 with AVX2.

#include <immintrin.h>
#include <errno.h>
#include <windows.h>

#include "pavend.h"

// A block whose every byte is a LF doubles, and the last step may store a
// whole 32 bytes beyond it.
static char staged[2 * PAVEND_OUTPUT_BUFFER + 32];

// Puts length bytes from from at to, each LF as CR LF; returns the end. Each
// part is stored whole as it is tested; at a LF the part after it is read
// again from there. The byte-by-byte tail takes what is left.
static char *put_line_ends_tail(char *to, const char *from, const char *end)
{
	for (; from != end; from++) {
		if (*from == '\n')
			*to++ = '\r';
		*to++ = *from;
	}
	return to;
}

static char *put_line_ends_sse2(char *to, const char *from, size_t length)
{
	const char *end = from + length;
	const __m128i line_feeds = _mm_set1_epi8('\n');

	while (end - from >= 16) {
		__m128i bytes = _mm_loadu_si128((const __m128i *)from);
		unsigned int found = (unsigned int)_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, line_feeds));

		_mm_storeu_si128((__m128i *)to, bytes);
		if (found == 0) {
			to += 16;
			from += 16;
			continue;
		}
		unsigned int run = (unsigned int)__builtin_ctz(found);

		to += run;
		*to++ = '\r';
		*to++ = '\n';
		from += run + 1;
	}
	return put_line_ends_tail(to, from, end);
}

// The same, 32 bytes a step, where the processor has AVX2.
__attribute__((target("avx2,bmi"))) static char *put_line_ends_avx2(char *to, const char *from,
								    size_t length)
{
	const char *end = from + length;
	const __m256i line_feeds = _mm256_set1_epi8('\n');

	while (end - from >= 32) {
		__m256i bytes = _mm256_loadu_si256((const __m256i *)from);
		unsigned int found =
			(unsigned int)_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, line_feeds));

		_mm256_storeu_si256((__m256i *)to, bytes);
		if (found == 0) {
			to += 32;
			from += 32;
			continue;
		}
		unsigned int run = _tzcnt_u32(found);

		to += run;
		*to++ = '\r';
		*to++ = '\n';
		from += run + 1;
	}
	return put_line_ends_sse2(to, from, (size_t)(end - from));
}

static char *put_line_ends(char *to, const char *from, size_t length)
{
	static int avx2 = -1;

	if (avx2 < 0) {
		__builtin_cpu_init();
		avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
	}
	return avx2 ? put_line_ends_avx2(to, from, length) : put_line_ends_sse2(to, from, length);
}

// The errno value for the system error of a write that failed, as the C
// runtime gives it; output_reader_gone still finds the system error itself.
static int errno_from_system(DWORD error)
{
	switch (error) {
	case ERROR_DISK_FULL:
	case ERROR_HANDLE_DISK_FULL:
		return ENOSPC;
	case ERROR_BROKEN_PIPE:
		return EPIPE;
	case ERROR_ACCESS_DENIED:
		return EACCES;
	case ERROR_INVALID_HANDLE:
		return EBADF;
	default:
		return EINVAL;
	}
}

// Writes all length bytes; returns 0 or the errno value. Straight to the
// system, so that the system error of a failed write is still there when
// output_reader_gone asks for it (under Wine the runtime's own write leaves
// none).
static int write_all(const char *bytes, size_t length)
{
	HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);

	while (length != 0) {
		DWORD part = length < 0x40000000 ? (DWORD)length : 0x40000000;
		DWORD written;

		if (!WriteFile(output, bytes, part, &written, NULL))
			return errno_from_system(GetLastError());
		if (written == 0)
			return ENOSPC;	// a device that takes nothing and says nothing
		bytes += written;
		length -= written;
	}
	return 0;
}

int write_listing(const char *bytes, size_t length)
{
	while (length != 0) {
		size_t part = length < PAVEND_OUTPUT_BUFFER ? length : PAVEND_OUTPUT_BUFFER;
		size_t held = (size_t)(put_line_ends(staged, bytes, part) - staged);
		int error = write_all(staged, held);

		if (error != 0)
			return error;
		bytes += part;
		length -= part;
	}
	return 0;
}

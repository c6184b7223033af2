// SPDX-License-Identifier: ISC
// The line feeds among bytes of standard output, counted where the bytes
// are, 16 at a time: the page tells the listing's lines without keeping it.

#include <stddef.h>

typedef char bytes16 __attribute__((vector_size(16), aligned(1)));

extern "C" __attribute__((export_name("count_line_feeds"))) size_t count_line_feeds(const char *bytes,
										      size_t length)
{
	size_t count = 0, i = 0;

	for (; i + 16 <= length; i += 16) {
		bytes16 block = *(const bytes16 *)(bytes + i);

		count += (size_t)__builtin_popcount(__builtin_wasm_bitmask_i8x16(block == '\n'));
	}
	for (; i < length; i++)
		count += bytes[i] == '\n';
	return count;
}

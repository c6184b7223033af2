// SPDX-License-Identifier: ISC
// A bound on the memory that libarchive and its decoders take, with the
// question files that the cache keeps (image_cache.cpp). libarchive
// has none of its own: an xz block may declare a dictionary of 1.5 GiB, a
// zstd frame a window of 2 GiB, and their decoders allocate what is asked.
// The module is linked with --wrap for the allocator's functions, so every
// call from libarchive and from the static decoders comes here first. A
// request that would take the module's heap beyond the bound fails as if
// memory had run out; the decoder reports that, and the line says why.
//
// Only large requests are ever refused: libarchive ends the process when a
// small string allocation fails, and small ones cannot reach the bound
// before the bounds of a pass do.

#include <malloc.h>
#include <stddef.h>
#include <string.h>

#include "image_reader.h"

extern "C" {
void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
void *__real_realloc(void *pointer, size_t size);
void __real_free(void *pointer);
void *__wrap_malloc(size_t size);
void *__wrap_calloc(size_t count, size_t size);
void *__wrap_realloc(void *pointer, size_t size);
void __wrap_free(void *pointer);
}

// With the cache's room (image_cache.cpp), what the program needs beside it
// and the index stay inside 256 MiB.
static const size_t heap_bound = 200u << 20;
static const size_t large_request = 1u << 20;
static size_t heap_used;
static int refused;

int image_memory_refused()
{
	return refused;
}

void image_memory_reset()
{
	refused = 0;
}

const char *image_failure(const char *why)
{
	return refused ? "needs more than 200 MiB of memory to decompress" : why;
}

int image_memory_room(size_t bytes)
{
	return heap_used + cache_held() + bytes <= heap_bound - large_request;
}

// A decoder's request comes before the cache: question files kept give
// their room back first.
static int allowed(size_t size, size_t freed)
{
	if (size < large_request)
		return 1;
	if (heap_used - freed + size + cache_held() > heap_bound)
		cache_release(heap_used - freed + size + cache_held() - heap_bound);
	if (heap_used - freed + size + cache_held() <= heap_bound)
		return 1;
	refused = 1;
	return 0;
}

static void count(void *pointer, int sign)
{
	size_t size = pointer != NULL ? malloc_usable_size(pointer) : 0;

	// A block from outside (strdup in the C library) may be freed here.
	if (sign > 0)
		heap_used += size;
	else
		heap_used -= size < heap_used ? size : heap_used;
}

void *__wrap_malloc(size_t size)
{
	void *pointer = allowed(size, 0) ? __real_malloc(size) : NULL;

	count(pointer, 1);
	return pointer;
}

void *__wrap_calloc(size_t count_of, size_t size)
{
	size_t total;
	void *pointer = NULL;

	if (!__builtin_mul_overflow(count_of, size, &total) && allowed(total, 0))
		pointer = __real_calloc(count_of, size);
	count(pointer, 1);
	return pointer;
}

void *__wrap_realloc(void *pointer, size_t size)
{
	size_t old = pointer != NULL ? malloc_usable_size(pointer) : 0;
	void *moved;

	if (!allowed(size, old))
		return NULL;
	moved = __real_realloc(pointer, size);
	if (moved != NULL || size == 0) {
		heap_used -= old < heap_used ? old : heap_used;
		count(moved, 1);
	}
	return moved;
}

void __wrap_free(void *pointer)
{
	count(pointer, -1);
	__real_free(pointer);
}

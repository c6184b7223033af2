// SPDX-License-Identifier: ISC
// Raw deflate by zlib, for the zip drive: the compressed bytes read 64 KiB
// at a time through the byte source, zlib's state and window in memory of
// our own (nothing is allocated), and one stream kept, so that the lister's
// reads of a question file, one after another, inflate it once.

#include <errno.h>
#include <string.h>
#include <zlib.h>

#include "image_inflate.h"

static z_stream stream;
static int stream_made;		// inflateInit2 has been called
static const ByteSource *stream_source;	// NULL: no stream to go on with
static int stream_handle;
static long long stream_image_size;
static long long stream_start, stream_compressed;
static long long stream_read;	// compressed bytes read so far
static long long stream_out;	// bytes of output so far
static int stream_ended;
static int stream_error;	// given again until another stream begins

static unsigned char input[64 * 1024];
static unsigned char skipped[16 * 1024];

// zlib asks for its state (about 7 KiB) and its 32 KiB window, once; they
// are kept for every stream after, as inflateReset keeps them.
alignas(16) static unsigned char zlib_memory[128 * 1024];
static size_t zlib_memory_used;

static voidpf zlib_alloc(voidpf, uInt items, uInt size)
{
	size_t wanted = ((size_t)items * size + 15) & ~(size_t)15;

	if (size != 0 && items > (size_t)-1 / size)
		return Z_NULL;
	if (wanted > sizeof zlib_memory - zlib_memory_used)
		return Z_NULL;
	zlib_memory_used += wanted;
	return zlib_memory + zlib_memory_used - wanted;
}

static void zlib_free(voidpf, voidpf)
{
}

void forget_inflate()
{
	stream_source = NULL;
}

static int begin(const ByteSource *source, long long start, long long compressed)
{
	int result;

	stream_source = NULL;
	if (!stream_made) {
		memset(&stream, 0, sizeof stream);
		stream.zalloc = zlib_alloc;
		stream.zfree = zlib_free;
		result = inflateInit2(&stream, -15);
		stream_made = result == Z_OK;
	} else {
		result = inflateReset(&stream);
	}
	if (result != Z_OK) {
		stream_error = result == Z_MEM_ERROR ? ENOMEM : EINVAL;
		return 0;
	}
	stream.next_in = input;
	stream.avail_in = 0;
	stream_source = source;
	stream_handle = source->handle;
	stream_image_size = source->size;
	stream_start = start;
	stream_compressed = compressed;
	stream_read = 0;
	stream_out = 0;
	stream_ended = 0;
	stream_error = 0;
	return 1;
}

// The next piece of the compressed bytes, read whole: a short read or
// EINTR is tried again.
static int fill(ByteSource *source)
{
	long long left = stream_compressed - stream_read;
	size_t wanted = left < (long long)sizeof input ? (size_t)left : sizeof input, held = 0;

	if (wanted == 0) {
		stream_error = EINVAL;	// the bytes end before the stream
		return 0;
	}
	while (held < wanted) {
		int error = 0;
		long got = source->read(source, stream_start + stream_read + (long long)held, input + held,
					wanted - held, &error);

		if (got < 0 && error == EINTR)
			continue;
		if (got <= 0) {
			stream_error = got < 0 && error != 0 ? error : EIO;
			return 0;
		}
		held += (size_t)got;
	}
	stream_read += (long long)held;
	stream.next_in = input;
	stream.avail_in = (uInt)held;
	return 1;
}

// Up to length bytes of output into to: the count, which bytes before a
// failure are part of; the failure is then given by the next call.
static size_t inflate_into(ByteSource *source, unsigned char *to, size_t length)
{
	stream.next_out = to;
	stream.avail_out = (uInt)length;
	while (stream.avail_out > 0 && !stream_ended && stream_error == 0) {
		int result;

		if (stream.avail_in == 0 && !fill(source))
			break;
		result = inflate(&stream, Z_NO_FLUSH);
		if (result == Z_STREAM_END)
			stream_ended = 1;
		else if (result == Z_MEM_ERROR)
			stream_error = ENOMEM;
		else if (result != Z_OK && result != Z_BUF_ERROR)
			stream_error = EINVAL;	// Z_DATA_ERROR, Z_NEED_DICT
	}
	length -= stream.avail_out;
	stream_out += (long long)length;
	return length;
}

long image_inflate(ByteSource *source, long long start, long long compressed, long long position, void *buffer,
		   size_t length, int *error)
{
	size_t got;

	if (stream_source != source || source->handle != stream_handle || source->size != stream_image_size ||
	    start != stream_start || compressed != stream_compressed || position < stream_out) {
		if (!begin(source, start, compressed)) {
			*error = stream_error;
			return -1;
		}
	}
	while (stream_out < position && !stream_ended && stream_error == 0) {
		long long left = position - stream_out;

		inflate_into(source, skipped, left < (long long)sizeof skipped ? (size_t)left : sizeof skipped);
	}
	if (length > (uInt)-1)
		length = (uInt)-1;
	got = stream_out == position && length != 0 ? inflate_into(source, (unsigned char *)buffer, length) : 0;
	if (got == 0 && stream_error != 0) {
		*error = stream_error;
		return -1;
	}
	return (long)got;
}

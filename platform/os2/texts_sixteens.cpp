// SPDX-License-Identifier: ISC
// A record's texts sixteen bytes a step, where the processor has SSE2: every
// field is stored whole, and the NULs of its parts give its length without a
// loop or a branch. A LF ends a text here too, so that a text with one is
// found as its end is; a record with any is put again by words.

#include "texts.h"

// The bit of each of the sixteen bytes at bytes, stored at to, that is a NUL
// or a LF: the lower of a byte and itself with the bits of LF flipped is
// zero for those two alone.
SSE2 static inline unsigned int stop_bits(const char *bytes, char *to)
{
	const libc_sixteen line_feed = {'\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n',
					'\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n'};
	libc_sixteen part = *(const libc_loose_sixteen *)bytes;

	*(libc_loose_sixteen *)to = part;
	return equal_bytes(__builtin_ia32_pminub128(part, part ^ line_feed), '\0');
}

// The same for the 32 bytes at bytes, one bit each.
SSE2 static inline unsigned int stops_of_32(const char *bytes, char *to)
{
	return stop_bits(bytes, to) | stop_bits(bytes + 16, to + 16) << 16;
}

SSE2 char *put_record_texts_by_sixteens(char *out, const QuestionRecord *record)
{
	char *const out_start = out;
	const char *field = record->bytes;
	unsigned int line_feeds;
	size_t j;

	// The question's four quarters, the last first: each one's first stop,
	// or 32 and the length within the quarters after it. The byte where a
	// text stops says whether it was a LF; a text that fills its field
	// has none, and its last byte, no LF, stands in.
	size_t length = first_stop(stops_of_32(field + 96, out + 96), 32);

	length = first_stop(stops_of_32(field + 64, out + 64), 32 + length);
	length = first_stop(stops_of_32(field + 32, out + 32), 32 + length);
	length = first_stop(stops_of_32(field, out), 32 + length);
	line_feeds = field[length - length / question_size] == '\n';
	out = put_end(out + length, 0);
	for (j = 0, field += question_size; j < answer_count; j++, field += answer_size) {
		length = first_stop(stops_of_32(field, out), answer_size);
		line_feeds |= field[length - length / answer_size] == '\n';
		out = put_end(out + length, j + 1);
	}
	if (line_feeds != 0)
		return put_record_texts_by_words(out_start, record);
	return out;
}

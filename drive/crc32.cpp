// SPDX-License-Identifier: ISC
// CRC-32 by slicing: sixteen tables, so that each step takes sixteen bytes
// in independent look-ups instead of a chain of dependent ones (about 3 GB/s
// where one table gives 0.5). Every byte of a zip's question file is checked
// as it is listed, so this must keep up with reading the image.

#include "crc32.h"

typedef unsigned int crc_word;
static_assert(sizeof(crc_word) == 4, "a CRC-32 is held in 32 bits");

static crc_word tables[16][256];
static int tables_made;

// tables[0] is the byte-at-a-time table; tables[k] steps a byte that has k
// more bytes after it in the step.
static void make_tables()
{
	for (crc_word n = 0; n < 256; n++) {
		crc_word c = n;

		for (int bit = 0; bit < 8; bit++)
			c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
		tables[0][n] = c;
	}
	for (int k = 1; k < 16; k++)
		for (int n = 0; n < 256; n++)
			tables[k][n] = tables[0][tables[k - 1][n] & 0xFF] ^ (tables[k - 1][n] >> 8);
	tables_made = 1;
}

static crc_word little_word(const unsigned char *p)
{
	return (crc_word)p[0] | (crc_word)p[1] << 8 | (crc_word)p[2] << 16 | (crc_word)p[3] << 24;
}

unsigned long crc32_update(unsigned long crc, const void *bytes, size_t length)
{
	const unsigned char *p = (const unsigned char *)bytes;
	crc_word c = ~(crc_word)crc;

	if (!tables_made)
		make_tables();
	while (length >= 16) {
		crc_word one = little_word(p) ^ c, two = little_word(p + 4), three = little_word(p + 8),
			 four = little_word(p + 12);

		c = tables[15][one & 0xFF] ^ tables[14][one >> 8 & 0xFF] ^ tables[13][one >> 16 & 0xFF] ^
		    tables[12][one >> 24] ^ tables[11][two & 0xFF] ^ tables[10][two >> 8 & 0xFF] ^
		    tables[9][two >> 16 & 0xFF] ^ tables[8][two >> 24] ^ tables[7][three & 0xFF] ^
		    tables[6][three >> 8 & 0xFF] ^ tables[5][three >> 16 & 0xFF] ^ tables[4][three >> 24] ^
		    tables[3][four & 0xFF] ^ tables[2][four >> 8 & 0xFF] ^ tables[1][four >> 16 & 0xFF] ^
		    tables[0][four >> 24];
		p += 16;
		length -= 16;
	}
	while (length-- > 0)
		c = tables[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
	return ~c;
}

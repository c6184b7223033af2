// SPDX-License-Identifier: ISC
// Lines built a piece at a time.

#include <string.h>

#include "drive_text.h"

// Builds a line in a DriveLine's fixed buffer, which line_start must empty first. Text and numbers
// both go through line_bytes, which keeps the length and the closing NUL in step. put_utf8 stands
// apart, writing to its caller's buffer without a NUL.
void line_start(DriveLine *line)
{
	line->length = 0;
	line->text[0] = '\0';
}

void line_bytes(DriveLine *line, const char *bytes, size_t length)
{
	// One byte stays reserved for the NUL; what exceeds the room is cut silently.
	size_t room = sizeof line->text - 1 - line->length;

	if (length > room)
		length = room;
	memcpy(line->text + line->length, bytes, length);
	line->length += length;
	line->text[line->length] = '\0';
}

void line_text(DriveLine *line, const char *text)
{
	line_bytes(line, text, strlen(text));
}

void line_number(DriveLine *line, long long number)
{
	char digits[24];
	size_t at = sizeof digits;
	// Negated as unsigned, since the lowest long long has no positive counterpart.
	unsigned long long left = number < 0 ? 0ULL - (unsigned long long)number : (unsigned long long)number;

	// Digits come last first, so they fill from the end; 0 still gives one.
	do
		digits[--at] = (char)('0' + left % 10);
	while ((left /= 10) != 0);
	if (number < 0)
		digits[--at] = '-';
	line_bytes(line, digits + at, sizeof digits - at);
}

// A code point as UTF-8, at out (room for 4 bytes); how many bytes it took.
size_t put_utf8(char *out, unsigned long code)
{
	if (code < 0x80) {
		out[0] = (char)code;
		return 1;
	}
	if (code < 0x800) {
		out[0] = (char)(0xC0 | code >> 6);
		out[1] = (char)(0x80 | (code & 0x3F));
		return 2;
	}
	// 0x20AC gives E2 82 AC.
	if (code < 0x10000) {
		out[0] = (char)(0xE0 | code >> 12);
		out[1] = (char)(0x80 | (code >> 6 & 0x3F));
		out[2] = (char)(0x80 | (code & 0x3F));
		return 3;
	}
	out[0] = (char)(0xF0 | code >> 18);
	out[1] = (char)(0x80 | (code >> 12 & 0x3F));
	out[2] = (char)(0x80 | (code >> 6 & 0x3F));
	out[3] = (char)(0x80 | (code & 0x3F));
	return 4;
}

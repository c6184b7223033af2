// SPDX-License-Identifier: ISC
// Lines built a piece at a time.

#include <string.h>

#include "drive_text.h"

void line_start(DriveLine *line)
{
	line->length = 0;
	line->text[0] = '\0';
}

void line_bytes(DriveLine *line, const char *bytes, size_t length)
{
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
	unsigned long long left = number < 0 ? 0ULL - (unsigned long long)number : (unsigned long long)number;

	do
		digits[--at] = (char)('0' + left % 10);
	while ((left /= 10) != 0);
	if (number < 0)
		digits[--at] = '-';
	line_bytes(line, digits + at, sizeof digits - at);
}

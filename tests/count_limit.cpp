// SPDX-License-Identifier: ISC
// The running number is printed right at every digit boundary and goes on
// past the 32-bit limit instead of wrapping.

#include <stdio.h>
#include <string.h>

#include "pavend.h"

int main()
{
	static const struct {
		long long before;
		const char *printed;
	} cases[] = {
		{0, "1"}, {8, "9"}, {9, "10"}, {999999998, "999999999"},
		{999999999, "1000000000"}, {1000000008, "1000000009"},
		{2147483646, "2147483647"}, {2147483647, "2147483648"},
		{4294967295LL, "4294967296"}, {999999999999999999LL, "1000000000000000000"},
		{9223372036854775806LL, "9223372036854775807"},
	};
	static const char fields[record_size] = "q";
	QuestionRecord record = {fields};
	int failed = 0;

	for (const auto &c : cases) {
		char want[64], got[256];
		FILE *file = tmpfile();

		if (file == NULL)
			return 2;
		stdout = file;
		question_count = c.before;
		print_question_record(&record);
		flush_output();
		rewind(file);
		size_t length = fread(got, 1, sizeof got, file);
		fclose(file);
		int want_length = snprintf(want, sizeof want, "\x96\xE2\x91\xE8\x81\x46%s\nq\n\n",
					   c.printed);
		if (length < (size_t)want_length || memcmp(got, want, want_length) != 0) {
			fprintf(stderr, "FAIL: after %lld the number is not %s\n", c.before,
				c.printed);
			failed = 1;
		}
	}
	return failed;
}

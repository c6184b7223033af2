// SPDX-License-Identifier: ISC
// Read errors part way through a question file, from a stream whose reads
// fail once they reach a set offset: what was read before is listed, and the
// error is reported, unless the end record came before it.  A stream that
// fails only once, and would read on if asked again, shows that the reader
// stops at the first failure rather than trying the same place again.

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>

#include <string>

#include "pavend.h"

static std::string file_bytes;
static size_t fail_at;
static bool fail_once;	// only the first read at fail_at fails
static bool failed_already;

struct Source {
	size_t at;
};

static ssize_t read_source(void *cookie, char *to, size_t size)
{
	Source *source = (Source *)cookie;

	bool failing = !(fail_once && failed_already);

	if (failing && source->at >= fail_at && source->at < file_bytes.size()) {
		failed_already = true;
		errno = EIO;
		return -1;
	}
	size_t end = failing && fail_at < file_bytes.size() ? fail_at : file_bytes.size();
	size_t n = source->at < end ? end - source->at : 0;
	if (n > size)
		n = size;
	memcpy(to, file_bytes.data() + source->at, n);
	source->at += n;
	return (ssize_t)n;
}

static int seek_source(void *cookie, off64_t *offset, int whence)
{
	if (whence != SEEK_SET)
		return -1;
	((Source *)cookie)->at = (size_t)*offset;
	return 0;
}

FILE *open_question_file(const char *)
{
	static Source source;
	cookie_io_functions_t functions = {read_source, NULL, seek_source, NULL};

	source.at = 0;
	return fopencookie(&source, "rb", functions);
}

// The stream stands for no host file, so the path alone names it.
const char *error_name(const char *path)
{
	return path;
}

static std::string field(const std::string &text, size_t width)
{
	return text + std::string(width - text.size(), '\0');
}

static std::string record(const std::string &question, const std::string &right)
{
	return field(question, 128) + field(right, 32) + std::string(96, '\0');
}

static std::string block(int number, const std::string &question, const std::string &right)
{
	return "\x96\xE2\x91\xE8\x81\x46" + std::to_string(number) + "\n" + question + "\n\n" +
	       "\t\x81\x9B\x81\x46" + right + "\n" + "\t\x81\x7E\x81\x46\n" +
	       "\t\x81\x7E\x81\x46\n" + "\t\x81\x7E\x81\x46\n\n";
}

static std::string contents(FILE *file)
{
	std::string text;
	char piece[4096];
	size_t got;

	fflush(file);
	rewind(file);
	while ((got = fread(piece, 1, sizeof piece, file)) != 0)
		text.append(piece, got);
	fclose(file);
	return text;
}

int main()
{
	const size_t third = 112 + 2 * 256;
	const std::string error = "pavend: Q:\\data2\\quest\\qd0.dat: Input/output error\n";
	const std::string one_two = block(1, "one", "1") + block(2, "two", "2");
	const struct {
		const char *name;
		size_t fail_at;
		std::string out, err;
		bool once = false;
	} cases[] = {
		{"no error", (size_t)-1, one_two + block(3, "three", "answer"), ""},
		{"at the first record", 112, "", error},
		{"inside a question text", third + 100, one_two, error},
		{"inside an answer", third + 128 + 3, one_two + block(3, "three", "ans"), error},
		{"right after a record", third + 256, one_two + block(3, "three", "answer"), error},
		{"beyond the end record", third + 2 * 256 + 10, one_two + block(3, "three", "answer"), ""},
		{"once, inside a question text", third + 100, one_two, error, true},
		{"once, right after a record", third + 256, one_two + block(3, "three", "answer"), error,
		 true},
	};
	FILE *report = stderr;
	int failed = 0;

	file_bytes = std::string(112, 'H') + record("one", "1") + record("two", "2") +
		     record("three", "answer") + std::string(256, '\0') + record("never", "x");
	for (const auto &c : cases) {
		FILE *out = tmpfile(), *err = tmpfile();

		stdout = out;
		stderr = err;
		fail_at = c.fail_at;
		fail_once = c.once;
		failed_already = false;
		question_count = 0;
		exit_status = 0;
		list_question_file("Q:\\data2\\quest\\qd0.dat");
		flush_output();
		int want_status = c.err.empty() ? 0 : 1;
		bool right = contents(out) == c.out && contents(err) == c.err &&
			     exit_status == want_status;
		if (!right) {
			fprintf(report, "FAIL: read error %s\n", c.name);
			failed = 1;
		}
	}
	return failed;
}

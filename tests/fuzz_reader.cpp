// SPDX-License-Identifier: ISC
// libFuzzer target: any bytes as a question file, through the real path
// lookup, reader and printer, checked against the record rules restated here;
// both copies of a record's texts (AVX2 and field by field) held against each
// other on every record; then the same bytes as a disc image or an archive,
// through the image module linked in whole (its ISO 9660 and zip readers and
// libarchive), where anything but a crash, a leak or a hang may come of them.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "image_drive.h"
#include "image_module.h"
#include "pavend.h"
#include "texts_avx2.h"
#include "texts_by_field.h"

// The reader is linked in, not loaded: the program's side of the seam.
static const ImageCallbacks callbacks = {report_error, report_message};

FILE *open_image_question_file(const char *image, const char *dos_path)
{
	return pavend_image_module_3.open_question_file(image, dos_path);
}

int read_image_question_file(FILE *file, char *buffer, size_t size, int *error, size_t *got)
{
	return pavend_image_module_3.read_question_file(file, buffer, size, error, got);
}

// Test-only: drops what the reader holds of the image (image_module.cpp).
void forget_image();

static char folder[] = "/tmp/pavend-fuzz-XXXXXX";
static std::string file_path;
static std::string image_path;
static FILE *null_stream;

static void remove_folder()
{
	std::string quest = std::string(folder) + "/data2/quest";

	unlink(file_path.c_str());
	unlink(image_path.c_str());
	rmdir(quest.c_str());
	rmdir((std::string(folder) + "/data2").c_str());
	rmdir(folder);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	if (mkdtemp(folder) == NULL)
		abort();
	std::string quest = std::string(folder) + "/data2";
	mkdir(quest.c_str(), 0700);
	quest += "/quest";
	mkdir(quest.c_str(), 0700);
	file_path = quest + "/qd0.dat";
	image_path = std::string(folder) + "/image";
	setenv("PAVEND_DRIVE_Q", folder, 1);
	pavend_image_module_3.start(&callbacks);
	null_stream = fopen("/dev/null", "w");
	if (null_stream == NULL)
		abort();
	atexit(remove_folder);
	return 0;
}

// A field's text: up to its first NUL, within the bytes the file holds.
static std::string text(const unsigned char *data, size_t size, size_t start, size_t width)
{
	std::string t;

	for (size_t i = start; i < start + width && i < size && data[i] != 0; i++)
		t += (char)data[i];
	return t;
}

static std::string expected_listing(const unsigned char *data, size_t size, size_t *blocks)
{
	std::string out;
	size_t count = 0;

	for (size_t at = 112; at + 128 <= size && data[at] != 0; at += 256) {
		char number[32];

		snprintf(number, sizeof number, "%zu", ++count);
		out += "\x96\xE2\x91\xE8\x81\x46" + std::string(number) + "\n" +
		       text(data, size, at, 128) + "\n\n";
		for (size_t j = 0; j < 4; j++)
			out += (j == 0 ? "\t\x81\x9B\x81\x46" : "\t\x81\x7E\x81\x46") +
			       text(data, size, at + 128 + 32 * j, 32) + "\n";
		out += "\n";
	}
	*blocks = count;
	return out;
}

// Both copies of the record at bytes give the same bytes and the same end.
static void same_texts(const char *bytes)
{
	static int wide = -1;
	char by_field[2 * record_size + 64], avx2[2 * record_size + 64];
	QuestionRecord record = {bytes};

	if (wide < 0) {
		__builtin_cpu_init();
		wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
	}
	if (!wide)
		return;
	memset(by_field, 0x55, sizeof by_field);
	memset(avx2, 0x55, sizeof avx2);
	char *field_end = put_record_texts_by_field(by_field, &record);
	char *avx2_end = put_record_texts_avx2(avx2, &record);
	size_t length = (size_t)(field_end - by_field);

	if ((size_t)(avx2_end - avx2) != length || memcmp(by_field, avx2, length) != 0) {
		fprintf(stderr, "the AVX2 copy differs: %zu bytes, field by field %zu\n",
			(size_t)(avx2_end - avx2), length);
		abort();
	}
}

// Every record of the file, and the input's bytes as records at every
// 32-byte step, padded with NULs where they end.
static void check_text_copies(const unsigned char *data, size_t size)
{
	char record[record_size];

	for (size_t at = 112; at < size; at += record_size) {
		size_t n = size - at < record_size ? size - at : record_size;

		memset(record, 0, sizeof record);
		memcpy(record, data + at, n);
		same_texts(record);
	}
	for (size_t at = 0; at < size; at += 32) {
		size_t n = size - at < record_size ? size - at : record_size;

		memset(record, 0, sizeof record);
		memcpy(record, data + at, n);
		same_texts(record);
	}
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
	FILE *file = fopen(file_path.c_str(), "wb");
	char *got = NULL;
	size_t got_size = 0, blocks;
	FILE *saved = stdout;

	if (file == NULL || fwrite(data, 1, size, file) != size || fclose(file) != 0)
		abort();
	stdout = open_memstream(&got, &got_size);
	question_count = 0;
	int result = list_question_file("Q:\\data2\\quest\\qd0.dat");
	flush_output();
	fclose(stdout);
	stdout = saved;

	std::string want = expected_listing(data, size, &blocks);
	if (result != 0 || exit_status != 0 || question_count != (long long)blocks ||
	    want != std::string(got, got_size)) {
		fprintf(stderr, "listing differs: result %d, %lld blocks printed, %zu expected\n",
			result, question_count, blocks);
		abort();
	}
	free(got);
	check_text_copies(data, size);

	// The same bytes as a disc image or an archive, most likely a damaged
	// one, through the module's own entry points (the host settles a drive
	// once a run), with its lines and listing going nowhere.
	FILE *saved_err = stderr;
	file = fopen(image_path.c_str(), "wb");
	if (file == NULL || fwrite(data, 1, size, file) != size || fclose(file) != 0)
		abort();
	forget_image();
	stdout = null_stream;
	stderr = null_stream;
	for (const char *name : {"\\data2\\quest\\qd0.dat", "\\data2\\quest\\qd1.dat"}) {
		FILE *entry = pavend_image_module_3.open_question_file(image_path.c_str(), name);
		char buffer[4096];
		int error = 0;
		size_t taken;

		if (entry == NULL)
			continue;
		fseek(entry, 112, SEEK_SET);
		while (pavend_image_module_3.read_question_file(entry, buffer, sizeof buffer, &error, &taken) &&
		       taken == sizeof buffer && error == 0)
			;
		fclose(entry);
	}
	char line[512];

	pavend_image_module_3.nothing_found(image_path.c_str(), "\\data2\\quest\\", line, sizeof line);
	flush_output();
	forget_image();
	stdout = saved;
	stderr = saved_err;
	exit_status = 0;
	return 0;
}

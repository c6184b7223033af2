// SPDX-License-Identifier: ISC
// The ways of putting a record's texts on OS/2, each chosen by what the
// processor has (put_record_texts.cpp), and what they share. Each LF in a
// text is put as CR LF, so that the listing goes out as it stands
// (write_listing_system.cpp); a record with any goes by words, as rare as it is.

#ifndef PAVEND_OS2_TEXTS_H
#define PAVEND_OS2_TEXTS_H

#include "pavend.h"
#include "sixteens.h"
#include "string_steps.h"

static_assert(line_end_length == 2, "each LF of a text becomes the CR LF of OS/2's text files");
static_assert(question_size == 4 * 32 && answer_size == 32 && text_end_width == 12,
	      "the copies follow the record's layout, and a text end is three words");

// Four bytes a step (put_record_texts.cpp), sixteen with SSE2
// (texts_sixteens.cpp), 32 with AVX2 and BMI1 where the system keeps the
// registers' upper halves (texts_avx2.cpp).
char *put_record_texts_by_words(char *out, const QuestionRecord *record);
char *put_record_texts_by_sixteens(char *out, const QuestionRecord *record);
char *put_record_texts_by_32s(char *out, const QuestionRecord *record);
int system_has_avx2();

// The text end after text end, at its fixed width.
static inline char *put_end(char *out, size_t end)
{
	const libc_word *from = (const libc_word *)text_ends[end];

	((libc_word *)out)[0] = from[0];
	((libc_word *)out)[1] = from[1];
	((libc_word *)out)[2] = from[2];
	return out + text_end_lengths[end];
}

// The lowest of 32 bits, or past_them when none is set: BSF sets the zero
// flag for no bits, and a conditional move (which every processor with SSE2
// has) then takes past_them. Written out, as the compiler makes a branch of
// it, and lengths vary too much for a branch to be foreseen.
SSE2 static inline size_t first_stop(unsigned int stops, size_t past_them)
{
	size_t at;

	asm("bsfl %1, %0\n\tcmovzl %2, %0" : "=&r"(at) : "rm"(stops), "r"(past_them) : "cc");
	return at;
}

#endif

// SPDX-License-Identifier: ISC
// The AVX2 copy of a record's texts by itself, for a caller that has made
// sure the processor has AVX2 and BMI1: the fuzz target holds it against the
// field-by-field copy.

#ifndef PAVEND_TEXTS_AVX2_H
#define PAVEND_TEXTS_AVX2_H

#include "pavend.h"

__attribute__((target("avx2,bmi"))) char *put_record_texts_avx2(char *out,
								const QuestionRecord *record);

#endif

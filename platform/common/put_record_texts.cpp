// SPDX-License-Identifier: ISC
// A record's texts field by field, for the builds without a wider copy.

#include "texts_by_field.h"

char *put_record_texts(char *out, const QuestionRecord *record)
{
	return put_record_texts_by_field(out, record);
}

# SPDX-License-Identifier: ISC
"""The collection that the page's exports are tested on: cells that a
spreadsheet or a flashcard app would take for something else ("=1+1",
"007", "1/2", quotes, commas, a CR LF inside a question, "<", "&", a tab),
Shift-JIS text (東京), bytes that the decoder replaces or that XML cannot
hold, fields that fill their width, bytes after a text's NUL, an end
record with a record behind it, and a file cut short among a record's
answers.  The names are spelt two ways, so that an export shows the
drive's spelling.
"""

from cases import END, HEADER, field, record

TOKYO = b"\x93\x8c\x8b\x9e"  # 東京

RECORDS_0 = [
    record(b"=1+1", b"007", b"1/2", b'say "yes"', b"one, two"),
    record(b"line one\r\nline two", b"<b>bold</b>", b"R&D", b"a\tb", TOKYO),
    record(b'"quoted at the start', b"-1", b"+81", b"1e3", b"12:30"),
    record(b"undefined \xa0 and control \x01 bytes", b"\x82", b"", b"lf\nonly", b"cr\ronly"),
    record(b"Q" * 128, b"A" * 32, b"B" * 32, b"C" * 32, b"D" * 32),
    field(b"text\0then junk", 128) + field(b"right\0junk", 32) + field(b"", 32) * 3,
]
RECORDS_N = [record(TOKYO + b"?", b"yes", b"no", b"maybe", b"never")]
FILES = {
    "DATA2/QUEST/qd0.dat": HEADER + b"".join(RECORDS_0) + END + record(b"after the end"),
    "DATA2/QUEST/QDN.DAT": HEADER + b"".join(RECORDS_N) + record(b"cut short", b"right")[:128 + 40],
}
# The files in the order listed, each with its name as its drive spells it.
LISTED = [("qd0.dat", FILES["DATA2/QUEST/qd0.dat"]), ("QDN.DAT", FILES["DATA2/QUEST/QDN.DAT"])]

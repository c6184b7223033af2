# SPDX-License-Identifier: ISC
"""The table of listing cases that every build runs.

Each case is a small collection (drive letter -> {path: bytes}), a command line
and the exact standard output and status expected.  Output is written here as
the host writes it; a build whose standard output is in text mode writes each
LF as CR LF, and its runner converts the expectation the same way.

The expected listings are built by block() below straight from the record
rules, not by the program under test.
"""

LABEL = b"\x96\xe2\x91\xe8\x81\x46"      # 問題：
RIGHT = b"\t\x81\x9b\x81\x46"            # tab ○：
WRONG = b"\t\x81\x7e\x81\x46"            # tab ×：
BAD_DRIVE = b"\nBad Drive Letter\n"
HEADER = bytes(range(112))               # junk that must never be read


def field(text, width):
    assert len(text) <= width, text
    return text + b"\0" * (width - len(text))


def record(question, *answers):
    answers = list(answers) + [b""] * (4 - len(answers))
    return field(question, 128) + b"".join(field(a, 32) for a in answers)


END = record(b"")


def qfile(*records, header=HEADER, tail=b""):
    return header + b"".join(records) + tail


def block(number, question, *answers):
    answers = list(answers) + [b""] * (4 - len(answers))
    out = LABEL + str(number).encode() + b"\n" + question + b"\n\n"
    out += RIGHT + answers[0] + b"\n"
    for a in answers[1:]:
        out += WRONG + a + b"\n"
    return out + b"\n"


def cut(text):
    """A field's text as listed: up to its first NUL."""
    return text.split(b"\0", 1)[0]


def q(suffix):
    return "DATA2/QUEST/QD%s.DAT" % suffix


def case(name, files=None, args=(), out=b"", status=0, drives=None, env=None,
         builds=("host", "dos", "wine", "emu2", "os2"), stderr=None, dos_tail=None, cwd=None,
         stdout_to=None, wine_stderr=None, **fault):
    """files: the question files of drive Q; drives: {letter: files} for others.

    cwd names a drive whose folder the host runs in; "@L" in an env value or
    in stderr stands for the folder of drive L.  stderr is what the host
    writes there, wine_stderr what the Windows program writes (not looked
    at when None); DOS and OS/2 write nothing there.  stdout_to
    sends standard output to a file such as /dev/full, or as one of
    collection.STDOUT_MODES says.  dos_tail is the raw
    argument text as typed after the program's name (the DOS command tail,
    the argument string of OS/2), for cases about how the start-up splits it.
    fault: the columns of a fault case (see faults.py)."""
    all_drives = dict(drives or {})
    if files is not None:
        all_drives["Q"] = files
    columns = dict(place={}, inject=None, err=None, err_at=None, partial=False, cut=None)
    assert set(fault) <= set(columns), fault
    columns.update(fault)
    return dict(name=name, drives=all_drives, args=list(args), out=out, status=status,
                env=dict(env or {}), builds=builds, stderr=stderr, dos_tail=dos_tail,
                cwd=cwd, stdout_to=stdout_to, wine_stderr=wine_stderr, **columns)


# The byte example: abc with w, x, y and z, listed as number 3.
EXAMPLE = (b"\x96\xe2\x91\xe8\x81\x46\x33\x0a\x61\x62\x63\x0a\x0a"
           b"\x09\x81\x9b\x81\x46\x77\x0a"
           b"\x09\x81\x7e\x81\x46\x78\x0a"
           b"\x09\x81\x7e\x81\x46\x79\x0a"
           b"\x09\x81\x7e\x81\x46\x7a\x0a"
           b"\x0a")

ONE = {q(0): qfile(record(b"one", b"a", b"b", b"c", b"d"))}
ONE_OUT = block(1, b"one", b"a", b"b", b"c", b"d")

LONG_Q = bytes(0x41 + i % 26 for i in range(128))
LONG_A = [bytes([0x61 + j]) * 32 for j in range(4)]

# More records than one fill of the host reader, so a fill ends mid-file.
MANY = [record(b"q%d" % i, b"r%d" % i, b"w", b"x", b"y%d" % i) for i in range(300)]


def many_out(count, first=1):
    return b"".join(block(first + i, b"q%d" % i, b"r%d" % i, b"w", b"x", b"y%d" % i)
                    for i in range(count))

# Text lengths at the edges of 16, 32 and 64 bytes, where a wide scan of a
# field moves from one part of it to the next.
EDGES = [(n, bytes(0x41 + (i + n) % 26 for i in range(n))) for n in
         (1, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 95, 96, 97, 126, 127)]
EDGE_ANSWERS = [bytes([0x61 + j]) * n for j, n in enumerate((0, 1, 15, 16, 17, 30, 31))]


def edge_answers(n):
    return [EDGE_ANSWERS[(n + j) % len(EDGE_ANSWERS)] for j in range(4)]

# Short questions, and the second half of their field: old bytes, whole or
# a few, or a NUL first.
JUNK = bytes(0x61 + i % 26 for i in range(64))
SHORT = [(b"short", JUNK), (b"x" * 31, field(b"zz", 64)), (b"y" * 63, JUNK),
         (b"\x81" * 40, b"\0" + JUNK[1:])]
SUFFIXES = "0123456789NOPQRSTUVWX"
# Line feeds inside texts at every place in a word, in runs, and so many that
# the ends of the buffers where CR LF is formed fall among them.
LINE_FEEDS = [record(b"a" * (i % 8) + b"\n" * (1 + i % 5) + b"z", b"\n" * (i % 4), b"x\n",
                     b"\n" * 31, b"\n" * (i % 9) + b"y")
              for i in range(1000)]

OLD = record(b"first", b"OLDANSWER0", b"OLDANSWER1", b"OLDANSWER2", b"OLDANSWER3")

CASES = [
    case("byte example numbered 3",
         {q(0): qfile(record(b"x1", b"1"), record(b"x2", b"2"), END),
          q(1): qfile(record(b"abc", b"w", b"x", b"y", b"z"))},
         out=block(1, b"x1", b"1") + block(2, b"x2", b"2") + EXAMPLE),
    case("no question files", {}, out=b"",
         stderr=b"pavend: no folder data2/quest in @Q (drive Q: is $PAVEND_DRIVE_Q)\n",
         wine_stderr=b"pavend: no folder \\data2\\quest on drive Q:\n"),
    case("empty folders only", {"DATA2/QUEST/README": b"not a question file"}, out=b"",
         stderr=b"pavend: no question files in @Q/DATA2/QUEST (drive Q: is $PAVEND_DRIVE_Q)\n",
         wine_stderr=b"pavend: no question files in \\data2\\quest on drive Q:\n"),
    case("drive that is not there", args=["d"], out=b"", builds=("wine",),
         wine_stderr=b"pavend: no folder \\data2\\quest on drive D:\n"),
    case("order of files and numbering across gaps",
         {q("X"): qfile(record(b"x")), q("N"): qfile(record(b"n")),
          q(9): qfile(record(b"nine")), q(1): qfile(record(b"one1"), record(b"one2")),
          q("M"): qfile(record(b"not visited")), q("A"): qfile(record(b"not visited")),
          q("Y"): qfile(record(b"not visited"))},
         out=block(1, b"one1") + block(2, b"one2") + block(3, b"nine") + block(4, b"n")
         + block(5, b"x")),
    case("end record ends its file only",
         {q(0): qfile(record(b"kept", b"k"), record(b"\0hidden text", b"h"),
                      record(b"after end", b"a")),
          q(2): qfile(record(b"next file", b"n"))},
         out=block(1, b"kept", b"k") + block(2, b"next file", b"n")),
    case("first record is the end record", {q(0): qfile(END, record(b"never")),
                                            q(1): qfile(record(b"counted from 1"))},
         out=block(1, b"counted from 1")),
    case("fields with no NUL are listed whole and no further",
         {q(0): qfile(LONG_Q + b"".join(LONG_A), record(b"next", b"n"))},
         out=block(1, LONG_Q, *LONG_A) + block(2, b"next", b"n")),
    case("texts ending at every edge of a wide scan",
         {q(0): qfile(*[record(text, *edge_answers(n)) for n, text in EDGES])},
         out=b"".join(block(i + 1, text, *edge_answers(n)) for i, (n, text) in enumerate(EDGES))),
    # A short question's field may hold old bytes after its NUL, also in its
    # second half, which a wide scan loads and must not count.
    case("bytes after a short question's NUL, beyond its first 64",
         {q(0): qfile(*[field(text, 64) + half + field(b"a", 32) * 4 for text, half in SHORT])},
         out=b"".join(block(i + 1, text, b"a", b"a", b"a", b"a")
                      for i, (text, _) in enumerate(SHORT))),
    case("all 21 files, each visited in its place",
         {q(s): qfile(record(b"file " + s.encode())) for s in reversed(SUFFIXES)},
         out=b"".join(block(i + 1, b"file " + s.encode()) for i, s in enumerate(SUFFIXES))),
    case("empty answers", {q(0): qfile(record(b"no answers"))},
         out=block(1, b"no answers")),
    case("NUL inside a field ends its text",
         {q(0): qfile(field(b"ab\0cd", 128) + field(b"r\0ight", 32) + field(b"", 32)
                      + field(b"\0x", 32) + field(b"w3", 32))},
         out=block(1, b"ab", b"r", b"", b"", b"w3")),
    case("bytes pass through unchanged",
         {q(0): qfile(record(b"cr\r\nlf\x1aeof\x82\xa0\x81", b"\x83\x41\x83\x43",
                             b"\t\xff", b"\x1a", b"\r"))},
         out=block(1, b"cr\r\nlf\x1aeof\x82\xa0\x81", b"\x83\x41\x83\x43", b"\t\xff",
                   b"\x1a", b"\r")),
    case("line feeds inside texts, across the ends of the buffers",
         {q(0): qfile(*LINE_FEEDS)},
         out=b"".join(block(i + 1, *texts) for i, texts in enumerate(
             (b"a" * (i % 8) + b"\n" * (1 + i % 5) + b"z", b"\n" * (i % 4), b"x\n", b"\n" * 31,
              b"\n" * (i % 9) + b"y") for i in range(1000)))),
    case("CR LF in the header area changes nothing",
         {q(0): qfile(record(b"h"), header=b"\r\n" * 56)}, out=block(1, b"h")),
    case("files shorter than the header and than one question",
         {q(0): b"\r\n" * 20, q(1): qfile(tail=b"z" * 127), q(2): qfile()},
         out=b""),
    case("a question text alone is listed with empty answers",
         {q(0): qfile(tail=field(b"only question", 128))}, out=block(1, b"only question")),
    case("trailing part of a question text is ignored",
         {q(0): qfile(record(b"whole", b"w"), tail=b"partial question" * 7)},
         out=block(1, b"whole", b"w")),
    case("file ending among answers lists what is there",
         {q(0): qfile(OLD, tail=field(b"cut", 128) + field(b"right", 32) + b"wr\0ng"),
          q(1): qfile(tail=field(b"cut again", 128) + b"0123456789")},
         out=block(1, b"first", b"OLDANSWER0", b"OLDANSWER1", b"OLDANSWER2", b"OLDANSWER3")
         + block(2, b"cut", b"right", b"wr") + block(3, b"cut again", b"0123456789")),
    case("more records than one read",
         {q(0): qfile(*MANY, END, record(b"after")), q(1): qfile(*MANY[:3])},
         out=many_out(300) + many_out(3, first=301)),
    case("exact multiple of the record size",
         {q(0): qfile(*MANY[:256]), q(1): qfile(*MANY[:1])},
         out=many_out(256) + many_out(1, first=257)),
]

# After Bad Drive Letter the host and Windows say on standard error how to
# call the program, and what to do instead of asking for help or giving a path.
USAGE = b"usage: pavend [drive]: "
USAGE_HOST = (USAGE + b"drive is a letter (Q when none), and $PAVEND_DRIVE_Q names its folder;"
              b" see man pavend\n")
USAGE_WINE = USAGE + b"drive is a letter (Q when none): pavend d lists drive D: (see README.txt)\n"
HELP_HOST = (USAGE + b"pavend has no options; drive is a letter, and $PAVEND_DRIVE_Q names the folder"
             b" of drive Q; see man pavend\n")
HELP_WINE = (USAGE + b"pavend has no options; drive is a letter: pavend d lists drive D:"
             b" (see README.txt)\n")
PATH_HOST = USAGE + b"drive is a letter, not a path; for that folder run PAVEND_DRIVE_Q=%s pavend\n"
PATH_WINE = (USAGE + b"drive is a letter, not a folder; give the folder one with subst q:"
             b" C:\\path\\to\\folder, then run pavend q\n")
USAGE_LINES = [("1", USAGE_HOST, USAGE_WINE), (":", USAGE_HOST, USAGE_WINE),
               ("", USAGE_HOST, USAGE_WINE), ("-x", USAGE_HOST, USAGE_WINE),
               ("*", USAGE_HOST, USAGE_WINE), ("\x82\xa0", USAGE_HOST, USAGE_WINE),
               ("-h", HELP_HOST, HELP_WINE), ("--help", HELP_HOST, HELP_WINE),
               ("/?", HELP_HOST, HELP_WINE), ("/", PATH_HOST % b"/", PATH_WINE),
               ("./disc", PATH_HOST % b"./disc", PATH_WINE), ("~", PATH_HOST % b"~", PATH_WINE),
               ("../my disc", PATH_HOST % b"'../my disc'", PATH_WINE)]
for arg, host, wine in USAGE_LINES:
    CASES.append(case("bad drive letter %r" % arg, ONE, args=[arg], out=BAD_DRIVE,
                      status=255, stderr=host, wine_stderr=wine))

# Letters that only look like A to Z (full-width d and D, the Kelvin sign):
# no code page conversion may turn them into drive letters.  LC_ALL lets Wine
# read them from its command line as UTF-8.
for arg in ["\uff44", "\uff24", "\u212a"]:
    CASES.append(case("look-alike letter U+%04X" % ord(arg), ONE, args=[arg], out=BAD_DRIVE,
                      status=255, drives={"D": ONE, "K": ONE}, env={"LC_ALL": "C.UTF-8"},
                      builds=("host", "wine"), stderr=USAGE_HOST, wine_stderr=USAGE_WINE))

CASES += [
    case("default drive is Q", ONE, out=ONE_OUT),
    case("lower-case letter", drives={"D": ONE}, args=["d"], out=ONE_OUT),
    case("D: drive Drive and further arguments",
         drives={"D": ONE}, args=["D:", "1", ":"], out=ONE_OUT),
    case("a word names its first letter", drives={"D": ONE}, args=["drive"], out=ONE_OUT),
    case("only the named drive is read", {q(0): qfile(record(b"on Q"))},
         drives={"E": {q(0): qfile(record(b"on E"))}}, args=["e"],
         out=block(1, b"on E")),
    case("a folder in a file's place is passed over",
         {"DATA2/QUEST/QD0.DAT/X": b"", q(1): ONE[q(0)]}, out=ONE_OUT),
    case("names in any case",
         {"Data2/QUEST/qd0.dat": qfile(record(b"lower")),
          "Data2/QUEST/Qd1.Dat": qfile(record(b"mixed")),
          "Data2/QUEST/QDN.DAT": qfile(record(b"upper"))},
         out=block(1, b"lower") + block(2, b"mixed") + block(3, b"upper")),
]

# An argument of more than a letter and its colon that lists nothing: the
# host and Windows add to their nothing-found line that it named only the
# drive, and for a path, how to list that folder; DOS and OS/2 stay silent.
ONLY_B = b"; the argument names only drive B:; for that folder run "
ONLY_D = b"; the argument names only drive D:, by its first letter\n"
CASES += [
    case("a path in place of a letter names only its drive", drives={"B": {}},
         args=["build/sample"],
         stderr=b"pavend: no folder data2/quest in @B (drive B: is $PAVEND_DRIVE_B)" + ONLY_B
         + b"PAVEND_DRIVE_B=build/sample pavend b\n",
         wine_stderr=b"pavend: no folder \\data2\\quest on drive B:" + ONLY_B
         + b"cd /d build\\sample, then subst q: . and pavend q\n"),
    case("a word in place of a letter names only its drive", drives={"D": {}}, args=["disc"],
         stderr=b"pavend: no folder data2/quest in @D (drive D: is $PAVEND_DRIVE_D)" + ONLY_D,
         wine_stderr=b"pavend: no folder \\data2\\quest on drive D:" + ONLY_D),
    case("a letter and its colon need no more", drives={"D": {}}, args=["D:"],
         stderr=b"pavend: no folder data2/quest in @D (drive D: is $PAVEND_DRIVE_D)\n",
         wine_stderr=b"pavend: no folder \\data2\\quest on drive D:\n"),
]

# What only the POSIX host has: drive folders from the environment, its own
# choice between names that differ only in case, and its file kinds.
HOST = ("host",)
CASES += [
    case("unset drive variable means the current folder", drives={"C": ONE},
         cwd="C", out=ONE_OUT, builds=HOST),
    case("empty drive variable means the current folder", drives={"C": ONE},
         cwd="C", env={"PAVEND_DRIVE_Q": ""}, out=ONE_OUT, builds=HOST),
    case("drive variable naming a missing folder", env={"PAVEND_DRIVE_Q": "/nonexistent/x"},
         out=b"", builds=HOST, stderr=b"pavend: /nonexistent/x: No such file or directory"
         b" (drive Q: is $PAVEND_DRIVE_Q)\n"),
    case("a line feed in the drive's folder stays on its line",
         env={"PAVEND_DRIVE_Q": "/nonexistent/a\nb\x7f"}, builds=HOST,
         stderr=b"pavend: /nonexistent/a?b?: No such file or directory"
         b" (drive Q: is $PAVEND_DRIVE_Q)\n"),
    # A file named as a drive is read as a disc image or an archive.
    case("drive variable naming a file", {"DATA2/QUEST/Q.BIN": ONE[q(0)]},
         env={"PAVEND_DRIVE_Q": "@Q/DATA2/QUEST/Q.BIN"}, out=b"", status=1,
         stderr=b"pavend: @Q/DATA2/QUEST/Q.BIN: Unrecognized archive format\n", builds=HOST),
    case("drive variable naming a question file", {q(0): ONE[q(0)]},
         env={"PAVEND_DRIVE_Q": "@Q/" + q(0)}, out=b"", status=1,
         stderr=b"pavend: @Q/" + q(0).encode() + b": a question file, not a drive:"
         b" $PAVEND_DRIVE_Q must name the folder or disc image that holds DATA2\n", builds=HOST),
    case("drive variable naming a device", env={"PAVEND_DRIVE_Q": "/dev/null"}, status=1,
         stderr=b"pavend: /dev/null: neither a folder nor a disc image"
         b" (drive Q: is $PAVEND_DRIVE_Q)\n", builds=HOST),
    case("drive variable too long for a path", env={"PAVEND_DRIVE_Q": "/" + "x" * 5000},
         status=1, stderr=b"pavend: PAVEND_DRIVE_Q: too long for a path (5001 bytes,"
         b" at most 4095)\n", builds=HOST),
    case("exact spelling wins over other cases",
         {"data2/quest/qd0.dat": qfile(record(b"exact")),
          "data2/quest/QD0.DAT": qfile(record(b"upper")),
          "data2/quest/QD1.DAT": qfile(record(b"upper1")),
          "data2/quest/qD1.dat": qfile(record(b"mixed1"))},
         out=block(1, b"exact") + block(2, b"upper1"), builds=HOST),
]

# Set-up mistakes that list nothing: the host says where it looked and where
# the drive's folder came from (Windows, where a case says, where it looked).
# Drive C holds the collection, E is empty.
UNSET_Q = b" (drive Q: is the current folder, as $PAVEND_DRIVE_Q is unset)\n"
CASES += [
    case("drive variable naming the quest folder", drives={"C": ONE},
         env={"PAVEND_DRIVE_Q": "@C/DATA2/QUEST"}, builds=HOST, status=1,
         stderr=b"pavend: no folder data2/quest in @C/DATA2/QUEST: $PAVEND_DRIVE_Q must name"
         b" the folder that holds DATA2 (drive Q: is $PAVEND_DRIVE_Q)\n"),
    case("drive variable naming DATA2, with a slash", drives={"C": ONE},
         env={"PAVEND_DRIVE_Q": "@C/DATA2/"}, builds=HOST, status=1,
         stderr=b"pavend: no folder data2/quest in @C/DATA2: $PAVEND_DRIVE_Q must name"
         b" the folder that holds DATA2 (drive Q: is $PAVEND_DRIVE_Q)\n"),
    case("no quest folder in data2", drives={"C": {"Data2/QUESTS/QD0.DAT": ONE[q(0)]}},
         env={"PAVEND_DRIVE_Q": "@C"}, builds=HOST,
         stderr=b"pavend: no folder quest in @C/Data2 (drive Q: is $PAVEND_DRIVE_Q)\n"),
    case("drive variable without its letter", drives={"C": ONE, "E": {}}, cwd="E",
         env={"PAVEND_DRIVE": "@C"}, builds=HOST,
         stderr=b"pavend: no folder data2/quest in @E" + UNSET_Q),
    case("drive variable without the underscore", drives={"C": ONE, "E": {}}, cwd="E",
         env={"PAVEND_DRIVEQ": "@C"}, builds=HOST,
         stderr=b"pavend: no folder data2/quest in @E" + UNSET_Q),
    case("drive variable in lower case", drives={"C": ONE, "E": {}}, cwd="E",
         env={"pavend_drive_q": "@C"}, builds=HOST,
         stderr=b"pavend: no folder data2/quest in @E" + UNSET_Q),
    case("drive variable for another letter", drives={"D": ONE, "E": {}}, cwd="E",
         builds=HOST, stderr=b"pavend: no folder data2/quest in @E" + UNSET_Q),
    case("empty drive variable in an empty folder", drives={"E": {}}, cwd="E",
         env={"PAVEND_DRIVE_Q": ""}, builds=HOST,
         stderr=b"pavend: no folder data2/quest in @E"
         b" (drive Q: is the current folder, as $PAVEND_DRIVE_Q is empty)\n"),
    # The folder is there, in the current folder: Windows says to give it a
    # drive with subst, as its drives are the system's own.
    case("a folder given in place of a letter", drives={"P": {"build/sample/" + q(0): ONE[q(0)]}},
         cwd="P", args=["build/sample"], builds=("host", "wine"),
         stderr=b"pavend: no folder data2/quest in @P"
         b" (drive B: is the current folder, as $PAVEND_DRIVE_B is unset)" + ONLY_B
         + b"PAVEND_DRIVE_B=build/sample pavend b\n",
         wine_stderr=b"pavend: no folder \\data2\\quest on drive B:" + ONLY_B
         + b"cd /d build\\sample, then subst q: . and pavend q\n"),
    case("a folder of two words given in place of a letter",
         drives={"P": {"My Disc/README.TXT": b"not a collection"}}, cwd="P", args=["My Disc"],
         builds=("host", "wine"),
         stderr=b"pavend: no folder data2/quest in @P"
         b" (drive M: is the current folder, as $PAVEND_DRIVE_M is unset); the argument names"
         b" only drive M:; for that folder run PAVEND_DRIVE_M='My Disc' pavend m\n",
         wine_stderr=b"pavend: no folder \\data2\\quest on drive M:; the argument names only"
         b' drive M:; for that folder run cd /d "My Disc", then subst q: . and pavend q\n'),
]

# How the DOS and OS/2 start-up code splits the argument text: the text as
# typed, and the listing that shows which first argument it saw.  2ine hands
# an OS/2 program only what it makes of the host's arguments, joined by
# blanks and quoted where they hold a blank or a tab, so a tab outside quotes
# never reaches the OS/2 program: those cases are DOS's alone.
DOS = ("dos", "emu2")
START_UP = [
    case("tab before the drive letter", drives={"D": ONE}, dos_tail="\td", out=ONE_OUT,
         builds=DOS),
    case("tabs between arguments", drives={"D": ONE}, dos_tail=" D:\t1\t:", out=ONE_OUT,
         builds=DOS),
    case("only blanks mean no argument", ONE, dos_tail="  \t ", out=ONE_OUT, builds=DOS),
    case("quoted letter", drives={"D": ONE}, dos_tail=' "d"', out=ONE_OUT),
    case("quotes open in the middle", drives={"D": ONE}, dos_tail=' d"rive x"', out=ONE_OUT),
    case("empty quoted argument", ONE, dos_tail=' "" d', out=BAD_DRIVE, status=255),
    case("quoted blank first", ONE, dos_tail=' " d"', out=BAD_DRIVE, status=255),
    case("blanks around the letter", drives={"D": ONE}, dos_tail="   d  ", out=ONE_OUT),
    case("only blanks, no tab", ONE, dos_tail="   ", out=ONE_OUT),
    case("quoted tab first", ONE, dos_tail=' "\td"', out=BAD_DRIVE, status=255),
    case("tab between quoted arguments", drives={"D": ONE}, dos_tail=' "d"\t"1"', out=ONE_OUT),
]


def command_tail(case):
    """The argument text of a case, as a user types its arguments."""
    if case["dos_tail"] is not None:
        return case["dos_tail"]
    return "".join(" " + ('"%s"' % a if a == "" or " " in a else a) for a in case["args"])

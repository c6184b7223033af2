# SPDX-License-Identifier: ISC
"""The table of fault cases: what a user's system does to a run, beside the
listing cases, and checked the same way (collection.check).

Columns beside those of a listing case (cases.case):
  place      {path: kind} on drive Q: what stands in a question file's place
             (see collection.make_place)
  stdout_to  where standard output goes (collection.STDOUT_MODES, or a path)
  inject     emu2's EMU2X_FAULT setting, which fails the n-th DOS open, read
             or write with an error code (eN) or cuts its count short (cN);
             under emu2 it stands in for the place, whose host faults emu2
             does not pass on
  err        (what, message): the error line, what being a question file's
             path on drive Q or OUTPUT; each build writes it in its own form
  err_at     with stdout_to "with stderr": the bytes of the listing written
             before the error line
  partial    standard output must be a proper start of out: it stops at a
             write whose place depends on how the program chunks its output
  cut        out keeps only its first bytes in the build's form: a short write
  builds     where a case runs: host, dos (DOSBox, whose standard error is not
             seen), emu2, wine, os2
"""

import os
import re

from cases import BAD_DRIVE, END, ONE, ONE_OUT, case, block, qfile, record, q
from collection import OUTPUT

NEXT = qfile(record(b"next file"))
NEXT_OUT = block(1, b"next file")
TWO = {q(0): ONE[q(0)], q(1): NEXT}
EIO = b"Input/output error"
# The error that a read which fails with EIO on the host reaches the program
# as: Wine passes it on as a Windows error that the C library calls EINVAL.
READ_ERROR = {"*": EIO, "wine": b"Invalid argument"}
DENIED = b"Permission denied"
FULL = b"No space left on device"

ALL = ("host", "dos", "emu2", "wine", "os2")
HOST = ("host",)
EMU2 = ("emu2",)


def dos_setting(name):
    """A buffer size of the DOS program, as its platform header sets it."""
    header = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                          "platform", "dos", "pavend_platform.h")
    with open(header) as f:
        return int(re.search(r"#define %s ([0-9]+)" % name, f.read()).group(1))


# Records in one fill of the DOS program's reader.  DOS_MANY is more than two
# fills, and its listing more than the output buffer holds.
FILL = dos_setting("PAVEND_READ_RECORDS")
# Each block of these is more than 32 bytes.
DOS_MANY = [record(b"q%d" % i, b"r%d" % i)
            for i in range(max(2 * FILL + 8, dos_setting("PAVEND_OUTPUT_BUFFER") // 32))]


def dos_many_out(count, first=1):
    return b"".join(block(first + i, b"q%d" % i, b"r%d" % i) for i in range(count))


# A listing longer than any build's output buffer, before the error line.
LONG = [record(b"question %d" % i, b"right") for i in range(2000)]
LONG_OUT = b"".join(block(i + 1, b"question %d" % i, b"right") for i in range(2000))
# The error line in emu2 follows a third fill that fails.
FILLS = [b"%d " % i + b"x" * 100 for i in range(2 * FILL + 8)]
FILLS_OUT = b"".join(block(i + 1, t) for i, t in enumerate(FILLS[:2 * FILL]))
BIG = {q(0): qfile(*[record(b"question %d" % i, b"right", b"w1", b"w2", b"w3")
                     for i in range(20000)])}
BIG_OUT = b"".join(block(i + 1, b"question %d" % i, b"right", b"w1", b"w2", b"w3")
                   for i in range(3))


def fault(name, files, builds, **columns):
    return case(name, files, builds=builds, **columns)


# Something that does not read as a file is passed over in silence.  (A
# folder itself is a listing case, which every build runs, the page too.)
FAULTS = [fault(kind + " in a question file's place", {q(1): NEXT}, builds,
                 place={q(0): kind}, out=NEXT_OUT)
           for kind, builds in [("link to a folder", ALL), ("dangling link", ALL),
                                ("link loop", ALL), ("device", ALL),
                                # DOSBox and emu2 read a pipe as a file.
                                ("named pipe", ("host", "wine", "os2")),
                                ("folder of mode 000", HOST)]]

FAULTS += [
    # A file that is there but fails: reported, and the run goes on.
    fault("read error reported, run goes on", TWO, ("host", "emu2", "wine", "os2"),
          place={q(0): "read error"}, inject="r1=e1E", out=NEXT_OUT, status=1,
          err=(q(0), READ_ERROR)),
    fault("file that does not open is reported, run goes on", TWO,
          ("host", "emu2", "wine", "os2"),
          place={q(0): "write-only"}, out=NEXT_OUT, status=1, err=(q(0), DENIED)),
    fault("file of mode 000 is reported, run goes on", TWO, HOST,
          place={q(0): "mode 000"}, out=NEXT_OUT, status=1, err=(q(0), DENIED)),
    # A folder on the way that is there but closed is no empty drive.
    fault("quest folder that cannot be read", ONE, HOST,
          place={"DATA2/QUEST": "closed folder of mode 000"}, status=1,
          stderr=b"pavend: @Q/DATA2/QUEST: Permission denied (drive Q: is $PAVEND_DRIVE_Q)\n"),
    fault("drive folder that cannot be read", ONE, HOST,
          place={".": "closed folder of mode 000"}, status=1,
          stderr=b"pavend: @Q: Permission denied (drive Q: is $PAVEND_DRIVE_Q)\n"),
    fault("file held open by another program", TWO, ("wine",),
          place={q(0): "held open"}, out=NEXT_OUT, status=1, err=(q(0), DENIED)),
    # pavend > out 2>&1: the line about qd1.dat comes after all of qd0.dat's
    # listing, longer than the output buffer, and before qd2.dat's.
    fault("error line after the listing written before it", {q(0): qfile(*LONG), q(2): NEXT},
          ("host", "wine", "os2"), place={q(1): "read error"}, stdout_to="with stderr",
          out=LONG_OUT + block(2001, b"next file"), err_at=len(LONG_OUT), status=1,
          err=(q(1), READ_ERROR)),
    fault("error line after the listing of the fills before it",
          {q(0): qfile(*[record(t) for t in FILLS]), q(1): NEXT}, EMU2, inject="r3=e1E",
          stdout_to="with stderr", out=FILLS_OUT + block(2 * FILL + 1, b"next file"),
          err_at=len(FILLS_OUT), status=1, err=(q(0), EIO)),

    # Standard output that fails.
    fault("full disk", ONE, ("host", "wine", "os2"), stdout_to="/dev/full", status=1,
          err=(OUTPUT, FULL)),
    fault("full disk after a bad drive letter", ONE, ("host", "wine", "os2"), args=["1"],
          stdout_to="/dev/full", status=1, err=(OUTPUT, FULL)),
    # 2ine opens a file of its own as descriptor 1 when that is closed.
    fault("standard output closed", ONE, ("host", "wine"), stdout_to="closed", status=1,
          err=(OUTPUT, b"Bad file descriptor")),
    fault("standard output closed with nothing to write", {}, ("host", "wine", "os2"),
          stdout_to="closed",
          stderr=b"pavend: no folder data2/quest in @Q (drive Q: is $PAVEND_DRIVE_Q)\n",
          wine_stderr=b"pavend: no folder \\data2\\quest on drive Q:\n"),
    # pavend | head: the listing stops quietly when the reader goes away.
    # Wine ignores SIGPIPE itself; 2ine, with it ignored, tells its program
    # that the disk is full.
    fault("reader goes away early", BIG, ("host", "os2"), stdout_to="reader gone",
          out=BIG_OUT, status=-13),
    fault("reader goes away with SIGPIPE ignored", BIG, ("host", "wine"),
          stdout_to="reader gone, SIGPIPE ignored", out=BIG_OUT, status=1),
]

# DOS calls that fail, which only emu2 can make happen.
FAULTS += [
    fault("write fails: access denied (5)", ONE, EMU2, inject="w1=e5", status=1,
          err=(OUTPUT, DENIED)),
    fault("write fails: invalid handle (6)", ONE, EMU2, inject="w1=e6", status=1,
          err=(OUTPUT, b"Bad file descriptor")),
    fault("write fails: write fault (1Dh)", ONE, EMU2, inject="w1=e1D", status=1,
          err=(OUTPUT, EIO)),
    fault("a later write fails", {q(0): qfile(*DOS_MANY)}, EMU2, inject="w2=e1D",
          out=dos_many_out(len(DOS_MANY)), partial=True, status=1, err=(OUTPUT, EIO)),
    fault("short write: full disk", ONE, EMU2, inject="w1=c10", out=ONE_OUT, cut=16, status=1,
          err=(OUTPUT, FULL)),
    fault("Bad Drive Letter: write fails (5)", ONE, EMU2, args=["1"], inject="w1=e5", status=1,
          err=(OUTPUT, DENIED)),
    fault("Bad Drive Letter: write fault (1Dh)", ONE, EMU2, args=["1"], inject="w1=e1D",
          status=1, err=(OUTPUT, EIO)),
    fault("Bad Drive Letter: short write", ONE, EMU2, args=["1"], inject="w1=c5", out=BAD_DRIVE,
          cut=5, status=1, err=(OUTPUT, FULL)),
    fault("read fails on a later fill", {q(0): qfile(*DOS_MANY), q(1): NEXT}, EMU2,
          inject="r2=e1E", out=dos_many_out(FILL) + block(FILL + 1, b"next file"), status=1,
          err=(q(0), EIO)),
    fault("read fails part way through a fill, and is not tried again",
          {q(0): qfile(*DOS_MANY[:5]), q(1): NEXT}, EMU2, inject="r1=c300,r2=e1E",
          out=dos_many_out(3) + block(4, b"next file"), status=1, err=(q(0), EIO)),
    fault("read fails beyond the end record",
          {q(0): qfile(*DOS_MANY[:2], END, *DOS_MANY[2:5]), q(1): NEXT}, EMU2,
          inject="r1=c300,r2=e1E", out=dos_many_out(2) + block(3, b"next file")),
    fault("short reads", {q(0): qfile(*DOS_MANY), q(1): NEXT}, EMU2, inject="r*=c100",
          out=dos_many_out(len(DOS_MANY)) + block(len(DOS_MANY) + 1, b"next file")),
    fault("open fails: access denied (5)", TWO, EMU2, inject="o1=e5", out=NEXT_OUT, status=1,
          err=(q(0), DENIED)),
    fault("open fails: too many open files (4)", TWO, EMU2, inject="o1=e4", out=NEXT_OUT,
          status=1, err=(q(0), b"Too many open files")),
    fault("open fails: file not found (2) is silent", TWO, EMU2, inject="o1=e2", out=NEXT_OUT),
]

# SPDX-License-Identifier: ISC
"""Runs PAVENDOS.EXE under emu2, a second DOS beside DOSBox.

usage: run_emu2.py cases|faults PAVENDOS.EXE BUILD_DIR

cases:  the shared table of listing cases (and the DOS start-up cases of
        run_dos.py), so that every DOS case runs on two DOS implementations.
faults: DOS calls that fail, which DOSBox cannot make happen: emu2's
        EMU2X_FAULT setting fails the n-th open, read or write with a DOS
        error code, or cuts its count short.  Each fault must end with its
        message on standard error, its listing and its ERRORLEVEL.

emu2 runs one program per start, with each drive a folder (EMU2_DRIVE_L);
its exit status is the program's ERRORLEVEL.
"""

import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cases import (BAD_DRIVE, CASES, END, ONE, ONE_OUT, START_UP, block, command_tail,  # noqa: E402
                   q, qfile, record)
from collection import compare, lay_out, report, text_mode  # noqa: E402
from tools import find_tool, tool_missing  # noqa: E402


def run(emu2, program, case, root, fault=None, trace=None):
    """Runs one case; returns (status, stdout, stderr)."""
    folders = lay_out(case, os.path.join(root, "drives"))
    empty = os.path.join(root, "empty")
    os.makedirs(empty, exist_ok=True)
    env = {k: v for k, v in os.environ.items() if not k.startswith(("EMU2", "PAVEND_DRIVE"))}
    env["EMU2_DRIVE_C"] = empty
    env["EMU2_DRIVE_Q"] = empty  # a drive that no case fills holds nothing
    for letter, folder in folders.items():
        env["EMU2_DRIVE_" + letter] = folder
    if fault:
        env["EMU2X_FAULT"] = fault
    if trace:
        env["EMU2X_TRACE"] = trace
    tail = command_tail(case)
    done = subprocess.run([emu2, program] + ([tail] if tail else []), env=env, cwd=empty,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          stdin=subprocess.DEVNULL, timeout=60)
    return done.returncode, done.stdout, done.stderr


def run_cases(emu2, program):
    results = []
    for case in [c for c in CASES + START_UP if "emu2" in c["builds"]]:
        with tempfile.TemporaryDirectory() as root:
            status, out, err = run(emu2, program, case, root)
        problems = [compare("stdout", out, text_mode(case["out"])),
                    compare("stderr", err, b"")]
        if status != case["status"]:
            problems.append("ERRORLEVEL %d, want %d" % (status, case["status"]))
        results.append((case["name"], "; ".join(p for p in problems if p) or None))
    return results


def error_line(name, message):
    return text_mode(b"PAVENDOS: " + name + b": " + message + b"\n")


OUTPUT = b"standard output"
QD0 = b"Q:\\data2\\quest\\qd0.dat"
NEXT = qfile(record(b"next file"))
NEXT_OUT = block(1, b"next file")



def dos_setting(name):
    """A buffer size of the DOS program, as its platform header sets it."""
    header = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                          "platform", "dos", "pavend_platform.h")
    with open(header) as f:
        return int(re.search(r"#define %s ([0-9]+)" % name, f.read()).group(1))


# Records in one fill of the DOS program's reader.  MANY is more than two
# fills, and its listing more than the output buffer holds.
FILL = dos_setting("PAVEND_READ_RECORDS")
MANY = [record(b"q%d" % i, b"r%d" % i) for i in range(2 * FILL + 8)]


def many_out(count, first=1):
    return b"".join(block(first + i, b"q%d" % i, b"r%d" % i) for i in range(count))


def fault(name, files, setting, out, status, err=b"", args=(), cut=None, prefix=False):
    """out is the listing as the host writes it; cut keeps only its first
    bytes in text mode, for a short write.  prefix: the listing stops at a
    write whose place depends on how the program chunks its output, so
    stdout must be a proper start of out."""
    return dict(name=name, drives={"Q": files}, args=list(args), dos_tail=None,
                fault=setting, out=text_mode(out)[:cut], status=status, err=err, prefix=prefix)


TWO = {q(0): ONE[q(0)], q(1): NEXT}
EIO = b"Input/output error"

FAULTS = [
    fault("write fails: access denied (5)", ONE, "w1=e5", b"", 1,
          error_line(OUTPUT, b"Permission denied")),
    fault("write fails: invalid handle (6)", ONE, "w1=e6", b"", 1,
          error_line(OUTPUT, b"Bad file descriptor")),
    fault("write fails: write fault (1Dh)", ONE, "w1=e1D", b"", 1, error_line(OUTPUT, EIO)),
    fault("a later write fails", {q(0): qfile(*MANY)}, "w2=e1D", many_out(len(MANY)), 1,
          error_line(OUTPUT, EIO), prefix=True),
    fault("short write: full disk", ONE, "w1=c10", ONE_OUT, 1,
          error_line(OUTPUT, b"No space left on device"), cut=16),
    fault("Bad Drive Letter: write fails (5)", ONE, "w1=e5", b"", 1,
          error_line(OUTPUT, b"Permission denied"), args=["1"]),
    fault("Bad Drive Letter: write fault (1Dh)", ONE, "w1=e1D", b"", 1,
          error_line(OUTPUT, EIO), args=["1"]),
    fault("Bad Drive Letter: short write", ONE, "w1=c5", BAD_DRIVE, 1,
          error_line(OUTPUT, b"No space left on device"), args=["1"], cut=5),
    fault("read fails on the first fill", TWO, "r1=e1E", NEXT_OUT, 1, error_line(QD0, EIO)),
    fault("read fails on a later fill", {q(0): qfile(*MANY), q(1): NEXT}, "r2=e1E",
          many_out(FILL) + block(FILL + 1, b"next file"), 1, error_line(QD0, EIO)),
    fault("read fails part way through a fill, and is not tried again",
          {q(0): qfile(*MANY[:5]), q(1): NEXT}, "r1=c300,r2=e1E",
          many_out(3) + block(4, b"next file"), 1, error_line(QD0, EIO)),
    fault("read fails beyond the end record", {q(0): qfile(*MANY[:2], END, *MANY[2:5]),
                                              q(1): NEXT},
          "r1=c300,r2=e1E", many_out(2) + block(3, b"next file"), 0),
    fault("short reads", {q(0): qfile(*MANY), q(1): NEXT}, "r*=c100",
          many_out(len(MANY)) + block(len(MANY) + 1, b"next file"), 0),
    fault("open fails: access denied (5)", TWO, "o1=e5", NEXT_OUT, 1,
          error_line(QD0, b"Permission denied")),
    fault("open fails: too many open files (4)", TWO, "o1=e4", NEXT_OUT, 1,
          error_line(QD0, b"Too many open files")),
    fault("open fails: file not found (2) is silent", TWO, "o1=e2", NEXT_OUT, 0),
]


def check_fault(f, status, out, err):
    problems = []
    if f["prefix"]:
        want = f["out"]
        if not (0 < len(out) < len(want) and want.startswith(out)):
            problems.append("stdout is not a proper start of the listing (%d bytes): %r"
                            % (len(out), out[-40:]))
    else:
        problems.append(compare("stdout", out, f["out"]))
    problems.append(compare("stderr", err, f["err"]))
    if status != f["status"]:
        problems.append("ERRORLEVEL %d, want %d" % (status, f["status"]))
    return "; ".join(p for p in problems if p) or None


def written_before_error(trace):
    """Bytes that reached standard output (handle 1) before the first write
    to standard error (handle 2), from emu2's trace of INT 21h calls."""
    written = 0
    with open(trace) as f:
        for line in f:
            words = line.split()
            if words[0] != "40" or "CF=0" not in words:
                continue
            if "BX=0002" in words:
                return written
            if "BX=0001" in words:
                written += int(words[words.index("->") + 1][3:], 16)
    return None


def error_in_its_place(emu2, program, root):
    """The line about qd0.dat's third fill, which fails, follows the listing
    of the two fills before it, which is longer than the output buffer."""
    texts = [b"%d " % i + b"x" * 100 for i in range(2 * FILL + 8)]
    listed = text_mode(b"".join(block(i + 1, t) for i, t in enumerate(texts[:2 * FILL])))
    f = fault("", {q(0): qfile(*[record(t) for t in texts]), q(1): NEXT}, "r3=e1E", b"", 1,
              error_line(QD0, EIO))
    f["out"] = listed + text_mode(block(2 * FILL + 1, b"next file"))
    trace = os.path.join(root, "trace")
    status, out, err = run(emu2, program, f, root, f["fault"], trace)
    problems = [check_fault(f, status, out, err)]
    before = written_before_error(trace)
    if before != len(listed):
        problems.append("%s bytes of the listing before the error line, want %d"
                        % (before, len(listed)))
    return "; ".join(p for p in problems if p) or None


def run_faults(emu2, program):
    results = []
    for f in FAULTS:
        with tempfile.TemporaryDirectory() as root:
            status, out, err = run(emu2, program, f, root, f["fault"])
        results.append((f["name"], check_fault(f, status, out, err)))
    with tempfile.TemporaryDirectory() as root:
        results.append(("error line after the listing written before it",
                        error_in_its_place(emu2, program, root)))
    return results


def main():
    what, program, build_dir = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
    emu2 = find_tool("emu2", build_dir)
    if emu2 is None:
        return tool_missing("emu2 is missing; the DOS tests under it cannot run")
    return report(run_cases(emu2, program) if what == "cases" else run_faults(emu2, program))


if __name__ == "__main__":
    sys.exit(main())

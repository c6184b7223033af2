# SPDX-License-Identifier: ISC
"""Runs the tables of listing and fault cases against PAVENDOS.EXE in one
DOSBox start.

Each case's drives are mounted in turn; the program's output goes to a file
on drive C and its ERRORLEVEL is recorded by the batch file.  DOSBox shows
standard error on its own screen, so that is not checked here.
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cases import CASES, START_UP, command_tail  # noqa: E402
from faults import FAULTS  # noqa: E402
from tools import tool_missing  # noqa: E402
from dosbox import run_dosbox  # noqa: E402
from collection import check, lay_out, report  # noqa: E402

# ERRORLEVEL can only be tested as "at least n": a ladder of tests names the
# status exactly for the values the cases expect and as a range otherwise.
LADDER = [255, 254, 22, 21, 2, 1]



def batch_for(n, case, folders):
    lines = []
    for letter, folder in sorted(folders.items()):
        assert letter != "C", "drive C holds the program"
        lines.append('mount %s "%s"' % (letter.lower(), folder))
    lines.append("PAVENDOS.EXE%s > C:\\OUT\\%d.OUT" % (command_tail(case), n))
    for level in LADDER:
        lines.append("IF ERRORLEVEL %d GOTO L%d_%d" % (level, n, level))
    lines.append("ECHO 0> C:\\OUT\\%d.RC" % n)
    lines.append("GOTO E%d" % n)
    for level in LADDER:
        lines.append(":L%d_%d" % (n, level))
        lines.append("ECHO %d> C:\\OUT\\%d.RC" % (level, n))
        lines.append("GOTO E%d" % n)
    lines.append(":E%d" % n)
    for letter in sorted(folders):
        lines.append("mount -u %s" % letter.lower())
    return lines


def main():
    program = os.path.abspath(sys.argv[1])
    dosbox = shutil.which("dosbox")
    if dosbox is None:
        return tool_missing("dosbox is not installed")
    cases = [c for c in CASES + START_UP + FAULTS if "dos" in c["builds"]]
    with tempfile.TemporaryDirectory() as root:
        c = os.path.join(root, "c")
        os.makedirs(os.path.join(c, "OUT"))
        shutil.copy(program, os.path.join(c, "PAVENDOS.EXE"))
        lines = []
        folders = []
        for n, case in enumerate(cases):
            folders.append(lay_out(case, os.path.join(root, "cases", str(n))))
            lines += batch_for(n, case, folders[n])
        with open(os.path.join(c, "RUN.BAT"), "wb") as f:
            f.write(b"".join(line.encode("latin-1") + b"\r\n" for line in ["@echo off"] + lines))
        done = run_dosbox(dosbox, root, 'mount c "%s"\nc:\ncall RUN.BAT' % c,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
        results = []
        for n, case in enumerate(cases):
            try:
                with open(os.path.join(c, "OUT", "%d.OUT" % n), "rb") as f:
                    out = f.read()
                with open(os.path.join(c, "OUT", "%d.RC" % n), "rb") as f:
                    level = int(f.read().strip() or -1)
            except (OSError, ValueError) as e:
                results.append((case["name"], "no result (%s); DOSBox said: %s" % (
                    e, done.stdout.decode(errors="replace")[-500:])))
                continue
            # A level off the ladder reads as the rung below it.
            results.append((case["name"], check("dos", case, level, out, None, folders[n])))
    return report(results)


if __name__ == "__main__":
    sys.exit(main())

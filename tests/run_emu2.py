# SPDX-License-Identifier: ISC
"""Runs PAVENDOS.EXE under emu2, a second DOS beside DOSBox.

usage: run_emu2.py cases|faults PAVENDOS.EXE BUILD_DIR

cases:  the shared table of listing cases and the DOS start-up cases, so
        that every DOS case runs on two DOS implementations.
faults: the fault cases for emu2, most of them DOS calls that fail, which
        DOSBox cannot make happen (see inject in faults.py).

emu2 runs one program per start, with each drive a folder (EMU2_DRIVE_L);
its exit status is the program's ERRORLEVEL.
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cases import CASES, START_UP, command_tail  # noqa: E402
from faults import FAULTS  # noqa: E402
from collection import check, lay_out, report  # noqa: E402
from tools import find_tool, tool_missing  # noqa: E402


def run(emu2, program, case, root):
    """Runs one case; returns (status, stdout, stderr, folders)."""
    folders = lay_out(case, os.path.join(root, "drives"), places=not case["inject"])
    empty = os.path.join(root, "empty")
    os.makedirs(empty, exist_ok=True)
    env = {k: v for k, v in os.environ.items() if not k.startswith(("EMU2", "PAVEND_DRIVE"))}
    env["EMU2_DRIVE_C"] = empty
    env["EMU2_DRIVE_Q"] = empty  # a drive that no case fills holds nothing
    for letter, folder in folders.items():
        env["EMU2_DRIVE_" + letter] = folder
    if case["inject"]:
        env["EMU2X_FAULT"] = case["inject"]
    trace = os.path.join(root, "trace")
    if case["stdout_to"] == "with stderr":
        env["EMU2X_TRACE"] = trace
    else:
        assert case["stdout_to"] is None, case["stdout_to"]
    tail = command_tail(case)
    done = subprocess.run([emu2, program] + ([tail] if tail else []), env=env, cwd=empty,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          stdin=subprocess.DEVNULL, timeout=60)
    out, err = done.stdout, done.stderr
    if case["stdout_to"] == "with stderr":
        # emu2 buffers its own outputs: its trace of the program's writes
        # says where the error line went among them.
        at = written_before_error(trace)
        out, err = out[:at] + err + out[at:], None
    return done.returncode, out, err, folders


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
    return written


def main():
    what, program, build_dir = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
    emu2 = find_tool("emu2", build_dir)
    if emu2 is None:
        return tool_missing("emu2 is missing; the DOS tests under it cannot run")
    results = []
    for case in CASES + START_UP if what == "cases" else FAULTS:
        if "emu2" not in case["builds"]:
            continue
        with tempfile.TemporaryDirectory() as root:
            try:
                results.append((case["name"], check("emu2", case, *run(emu2, program, case, root))))
            except subprocess.TimeoutExpired:
                results.append((case["name"], "hung"))
    return report(results)


if __name__ == "__main__":
    sys.exit(main())

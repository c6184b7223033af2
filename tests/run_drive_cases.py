# SPDX-License-Identifier: ISC
"""Runs the table of drive cases (drive_cases.py) against the POSIX host:
each row on every body it takes, as a folder or as the image of its kind
that $PAVEND_DRIVE_Q names.

    run_drive_cases.py PAVEND [--folders-only]
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive_cases  # noqa: E402
from collection import Skip, report  # noqa: E402


def run_row(program, row, kind, root):
    drive = drive_cases.build(row, kind, root)
    env = {k: v for k, v in os.environ.items() if not k.startswith("PAVEND_DRIVE_")}
    env["PAVEND_DRIVE_Q"] = drive
    done = subprocess.run([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          stdin=subprocess.DEVNULL, timeout=60)
    return drive_cases.check(row, done, drive)


def main():
    program = os.path.abspath(sys.argv[1])
    folders_only = "--folders-only" in sys.argv[2:]
    results = []
    for row in drive_cases.ROWS:
        for kind in row["bodies"]:
            name = "%s (%s)" % (row["name"], kind)
            if folders_only and kind != "folder":
                continue
            if drive_cases.missing_tool(kind):
                results.append((name, Skip("%s is missing" % drive_cases.missing_tool(kind))))
                continue
            with tempfile.TemporaryDirectory() as root:
                results.append((name, run_row(program, row, kind, os.path.realpath(root))))
    return report(results)


if __name__ == "__main__":
    sys.exit(main())

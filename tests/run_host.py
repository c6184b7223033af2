# SPDX-License-Identifier: ISC
"""Runs the table of listing cases against the POSIX host build.

With --image KIND (see images.py) each drive's folder is packed into a disc
image or an archive of that kind, and the drive's variable names that file:
the listing must be the same bytes as from the folder.  With --without-images
the program is a build without libarchive: a file named as a drive gets the
line that says so in place of the image reader's.
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cases import CASES  # noqa: E402
from collection import Skip, compare, lay_out, report  # noqa: E402
import images  # noqa: E402
from tools import tool_missing  # noqa: E402


def image_misfit(case, kind):
    """Why case cannot run from an image of kind, or None."""
    if case["cwd"] or case["env"]:
        return "about drive folders and their variables"
    if case["stderr"] and b"(drive " in case["stderr"]:
        return "the line for a drive without question files names its folders"
    if kind in images.ISO_OPTIONS:
        for files in case["drives"].values():
            if len({path.lower() for path in files}) < len(files):
                return "ISO names cannot differ only in case"
    return None


NO_IMAGES = b"this build reads no disc images or archives (built without libarchive)"


def run_case(program, case, root, kind=None, without_images=False):
    if case["stdout_to"] and not os.path.exists(case["stdout_to"]):
        return Skip("this machine has no " + case["stdout_to"])
    folders = lay_out(case, root)
    env = {k: v for k, v in os.environ.items() if not k.startswith("PAVEND_DRIVE_")}
    for letter, folder in folders.items():
        if letter != case["cwd"]:
            if kind:
                folder = images.pack(folder, kind, os.path.join(root, letter + "." + kind))
            env["PAVEND_DRIVE_" + letter] = folder
    for name, value in case["env"].items():
        for letter, folder in folders.items():
            value = value.replace("@" + letter, folder)
        env[name] = value
    cwd = folders.get(case["cwd"], root)
    stdout = open(case["stdout_to"], "wb") if case["stdout_to"] else subprocess.PIPE
    done = subprocess.run([program] + case["args"], env=env, cwd=cwd, stdout=stdout,
                          stderr=subprocess.PIPE, timeout=60)
    if case["stdout_to"]:
        stdout.close()
    problems = []
    if done.returncode != case["status"]:
        problems.append("status %d, want %d" % (done.returncode, case["status"]))
    if not case["stdout_to"]:
        problems.append(compare("stdout", done.stdout, case["out"]))
    # "@L" in the expected standard error stands for the folder of drive L too.
    want_err = case["stderr"] or b""
    for letter, folder in folders.items():
        want_err = want_err.replace(b"@" + letter.encode(), folder.encode())
    if without_images:
        want_err = want_err.replace(b"Unrecognized archive format", NO_IMAGES)
    problems.append(compare("stderr", done.stderr, want_err))
    return "; ".join(p for p in problems if p) or None


def main():
    program = os.path.abspath(sys.argv[1])
    kind = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--image" else None
    without_images = sys.argv[2:3] == ["--without-images"]
    if kind and images.missing_tool(kind):
        return tool_missing("%s is missing: no %s images" % (images.missing_tool(kind), kind))
    results = []
    for case in CASES:
        if "host" not in case["builds"] or (kind and image_misfit(case, kind)):
            continue
        with tempfile.TemporaryDirectory() as root:
            # Without links, so that the current folder reads as it was given.
            root = os.path.realpath(root)
            results.append((case["name"], run_case(program, case, root, kind, without_images)))
    return report(results)


if __name__ == "__main__":
    sys.exit(main())

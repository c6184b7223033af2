# SPDX-License-Identifier: ISC
"""Runs the table of listing cases, or with --faults the table of fault
cases, against the POSIX host build.

    run_host.py PAVEND [--faults | --image KIND]

With --image KIND (see images.py) each drive's folder is packed into a disc
image or an archive of that kind, and the drive's variable names that file:
the listing must be the same bytes as from the folder.  The fault cases
that a listing from an image can meet run so too.  $PAVEND_TEST_PRELOAD names
a library to load into the program (short_reads.cpp's, for reads that come
short or are interrupted).  With
--without-images the program is a build without libarchive: a file named as
a drive gets the line that says so in place of the image reader's.
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cases import CASES  # noqa: E402
from faults import FAULTS  # noqa: E402
from collection import STDOUT_MODES, check, lay_out, missing_place, report, run_program  # noqa: E402
import images  # noqa: E402
from tools import tool_missing  # noqa: E402


def image_misfit(case, kind):
    """Why case cannot run from an image of kind, or None."""
    if case["cwd"] or case["env"]:
        return "about drive folders and their variables"
    if case["stderr"] and b"(drive " in case["stderr"]:
        return "the line for a drive without question files names its folders"
    if case["place"] or case["stdout_to"] in STDOUT_MODES:
        return "about the host's files and descriptors"
    if kind in images.ISO_OPTIONS:
        for files in case["drives"].values():
            if len({path.lower() for path in files}) < len(files):
                return "ISO names cannot differ only in case"
    if kind in images.disk_images.KINDS:
        for files in case["drives"].values():
            if len({path.lower() for path in files}) < len(files):
                return "FAT names cannot differ only in case"
    return None


NO_IMAGES = b"this build reads no disc images or archives (built without libarchive)"


def as_nobody():
    """Runs the child as nobody when the tests run as root, who could open
    a file of mode 000."""
    if os.getuid() == 0:
        os.setgroups([])
        os.setgid(65534)
        os.setuid(65534)


def run_case(program, case, root, kind=None, without_images=False):
    lacking = missing_place(case)
    if lacking:
        return lacking
    folders = lay_out(case, root)
    env = {k: v for k, v in os.environ.items() if not k.startswith("PAVEND_DRIVE_")}
    # Into the program alone: reads that come short or are interrupted.
    if os.environ.get("PAVEND_TEST_PRELOAD"):
        env["LD_PRELOAD"] = os.environ["PAVEND_TEST_PRELOAD"]
    for letter, folder in folders.items():
        if letter != case["cwd"]:
            if kind:
                folder = images.pack(folder, kind, os.path.join(root, letter + "." + kind))
            env["PAVEND_DRIVE_" + letter] = folder
    for name, value in case["env"].items():
        for letter, folder in folders.items():
            value = value.replace("@" + letter, folder)
        env[name] = value
    setup = None
    if any(place.endswith("mode 000") for place in case["place"].values()):
        # A copy that nobody may run, whatever the folders above the build allow.
        os.chmod(root, 0o755)
        program = shutil.copy(program, os.path.join(root, "pavend"))
        setup = as_nobody
    status, out, err = run_program([program] + case["args"], root, case["stdout_to"],
                                   env=env, cwd=folders.get(case["cwd"], root), setup=setup)
    if without_images and case["stderr"]:
        case = dict(case, stderr=case["stderr"].replace(b"Unrecognized archive format", NO_IMAGES))
    return check("host", case, status, out, err, folders)


def main():
    program = os.path.abspath(sys.argv[1])
    table = FAULTS if sys.argv[2:3] == ["--faults"] else CASES
    kind = sys.argv[3] if sys.argv[2:3] == ["--image"] else None
    without_images = sys.argv[2:3] == ["--without-images"]
    if kind and images.missing_tool(kind):
        return tool_missing("%s is missing: no %s images" % (images.missing_tool(kind), kind))
    results = []
    for case in table + (FAULTS if kind else []):
        if "host" not in case["builds"] or (kind and image_misfit(case, kind)):
            continue
        with tempfile.TemporaryDirectory() as root:
            # Without links, so that the current folder reads as it was given.
            root = os.path.realpath(root)
            try:
                results.append((case["name"], run_case(program, case, root, kind, without_images)))
            except subprocess.TimeoutExpired:
                results.append((case["name"], "hung"))
    return report(results)


if __name__ == "__main__":
    sys.exit(main())

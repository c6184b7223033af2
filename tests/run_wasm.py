# SPDX-License-Identifier: ISC
"""Runs the table of listing cases against pavend.wasm under node, through
the page's own JavaScript host (platform/wasm/host.js, driven by
node_run.js), as the page runs it: a locating run walks each drive, its
folder's entries given as the module asks, then a listing run lists what
it found.

    run_wasm.py pavend.wasm

Its drives have real letters and its start-up splits the argument text as
DOS does, so it takes the cases that PAVENDOS takes, the raw argument texts
with tabs among them; its line end is LF, so the expected bytes are the
host's as they stand.  Standard error must stay empty, as it does there,
but for a run that finds no question file: the module then says where it
looked, as the host does.  Each listing is also shown as the page shows it,
a page of records at a time, each page listed by a run of its own
(node_run.js --pages): the pages in order must be the listing, for each
page size.  The cases run again with each drive packed into an image (ISO
9660 plain, Joliet and Rock Ridge, and zip, where the tools are here),
read by the module's own readers; then the zip archives that must be read
with care (zip_faults.py), and broken images, each with its line.
Then web/host_checks.js, for what only the host's own calls show.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cases import CASES, END, START_UP, SUFFIXES, block, command_tail, q, qfile, record  # noqa: E402
from collection import compare, lay_out, report, write_files  # noqa: E402
import drive_cases  # noqa: E402
import images  # noqa: E402
import run_images  # noqa: E402
from tools import tool_missing  # noqa: E402
import zip_faults  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NODE_RUN = os.path.join(SOURCE, "platform", "wasm", "node_run.js")
HOST_CHECKS = os.path.join(SOURCE, "tests", "web", "host_checks.js")


# Pages of one record, each a view that begins inside its file, and of two,
# which also cross from one file to the next.
PAGE_SIZES = (1, 2)
# Every kind of image: a D88's sectors and a fragmented FAT's clusters are
# read from the runs of the image they lie in.
IMAGE_KINDS = ("iso", "joliet", "rockridge", "zip", "fat12", "fat32", "hdm", "pc98-fdi", "d88", "nfd",
               "fat16-hdi", "sasi-hdi", "nhd", "mbr", "fat16-fragmented")

# A run that finds nothing says where it looked, in the host's words but
# without where its drive came from, or what its argument named: the
# module's drive is the folder given.
NOTHING_FOUND = re.compile(rb"(pavend: no (?:folder .*?|question files) in .*?) \(drive [A-Z]: [^)]*\).*\n")


def module_stderr(case, folders):
    found = NOTHING_FOUND.fullmatch(case["stderr"] or b"")
    if not found:
        return b""
    line = found.group(1)
    for letter, folder in folders.items():
        line = line.replace(b"@" + letter.encode(), folder.encode())
    return line + b"\n"


def image_misfit(case, kind):
    """Why case cannot run from an image of kind, or None."""
    if case["stderr"]:
        return "the line for a drive without question files spells its folders as the image does"
    if kind in images.ISO_OPTIONS:
        for files in case["drives"].values():
            if len({path.lower() for path in files}) < len(files):
                return "ISO names cannot differ only in case"
    return None


def run_node(node, module, drives, tail, pages=()):
    command = [node, NODE_RUN, module]
    for letter, (option, where) in sorted(drives.items()):
        command += [option, "%s=%s" % (letter, where)]
    if pages:
        command += ["--pages", ",".join(map(str, pages))]
    return subprocess.run(command + tail, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)


def run_case(node, module, case, root, kind=None):
    folders = lay_out(case, root)
    drives = {letter: ("--drive", folder) for letter, folder in folders.items()}
    if kind:
        drives = {letter: ("--image", images.pack(folder, kind, os.path.join(root, letter + "." + kind)))
                  for letter, folder in folders.items()}
    tail = ["--hex", command_tail(case).encode("latin-1").hex()]
    problems = []
    runs = [("", (), 1)]
    if case["status"] == 0 and case["out"] and kind in (None, "zip"):
        runs.append(("pages: ", PAGE_SIZES, len(PAGE_SIZES)))
    for what, pages, times in runs:
        done = run_node(node, module, drives, tail, pages)
        if done.returncode != case["status"]:
            problems.append("%sstatus %d, want %d" % (what, done.returncode, case["status"]))
        problems.append(compare(what + "stdout", done.stdout, case["out"] * times))
        problems.append(compare(what + "stderr", done.stderr, module_stderr(case, folders) * times))
    return "; ".join(p for p in problems if p) or None


# A question file with records after its end record, which the lister
# never reads, and its listing.
DATA = qfile(record(b"first", b"right", b"w"), record(b"second", b"r2"), END, record(b"after the end"))
DATA_OUT = block(1, b"first", b"right", b"w") + block(2, b"second", b"r2")
CHANGED_AT = len(DATA) - 10
CHANGED = DATA[:CHANGED_AT] + bytes([DATA[CHANGED_AT] ^ 1]) + DATA[CHANGED_AT + 1:]
LAST = {q(0): DATA, q("X"): qfile(record(b"the last file"))}
LINK_TARGET = b"../../REAL/" + b"./" * 200 + b"QD0.DAT"
LAST_OUT = DATA_OUT + block(3, b"the last file")


def iso_cut_inside(path):
    folder = os.path.join(os.path.dirname(path), "cut")
    write_files(folder, {q(0): qfile(*[record(b"q%d" % i) for i in range(40)])})
    images.pack(folder, "iso", path)
    with open(path, "rb") as f:
        start = f.read().index(b"q0\0") - 112
    with open(path, "r+b") as f:
        f.truncate(start + 112 + 30 * 256 + 50)
    return path


def not_an_image(path):
    with open(path, "wb") as f:
        f.write(b"just some text\n" * 4000)
    return path


def elsewhere(path):
    folder = os.path.join(os.path.dirname(path), "elsewhere")
    write_files(folder, {"DATA2/QUESTS/QD0.DAT": DATA})
    return images.pack(folder, "zip", path)


def entry_line(image, cause):
    return b"pavend: %s: %s: %s\n" % (image.encode(), q(0).encode(), cause)


# Images read with care: (name, makes the image at a path, stdout, status,
# stderr of the image's path, or a pattern it must match whole).
IMAGE_FAULTS = [
    ("zip, stored, a byte past its end record changed: its CRC",
     lambda path: zip_faults.changed_byte(path, DATA, CHANGED_AT), DATA_OUT, 1,
     lambda image: entry_line(image, b"bad CRC 0x%08x, should be 0x%08x" % (zlib.crc32(CHANGED), zlib.crc32(DATA)))),
    ("zip, a 3 GiB deflate bomb: stopped at its declared size",
     lambda path: zip_faults.bomb(path, DATA), DATA_OUT, 1,
     lambda image: entry_line(image, b"inflates past its declared size of %d bytes" % len(DATA))),
    ("zip, inflating short of its declared size",
     lambda path: zip_faults.declared_size(path, DATA, len(DATA) + 300), DATA_OUT, 1,
     lambda image: entry_line(image, b"inflates to fewer bytes than its declared %d bytes" % (len(DATA) + 300))),
    ("zip, its deflate stream cut short",
     lambda path: zip_faults.not_deflate(path, qfile(*[record(b"q%d" % i) for i in range(200)])), None, 1,
     lambda image: entry_line(image, b"damaged: its deflated bytes do not inflate")),
    ("zip, QD0.DAT twice: the later is listed",
     lambda path: zip_faults.zip_of(path, [(q(0), qfile(record(b"earlier"))), (q(0), DATA)]), DATA_OUT, 0,
     lambda image: b""),
    ("zip, QD0.DAT a link whose entry is deflated",
     lambda path: zip_faults.linked(path, {"REAL/QD0.DAT": DATA}, LINK_TARGET), DATA_OUT, 0,
     lambda image: b""),
    ("zip of 100,000 names, its end record zip64's",
     lambda path: zip_faults.crowded(path, LAST), LAST_OUT, 0, lambda image: b""),
    ("ISO, the image ending inside a question file",
     iso_cut_inside, b"".join(block(i + 1, b"q%d" % i) for i in range(30)), 1,
     lambda image: re.compile(re.escape(b"pavend: %s: the image ends at byte " % image.encode()) +
                              rb"\d+, before byte \d+\n")),
    ("not an image", not_an_image, b"", 1,
     lambda image: b"pavend: %s: not an ISO 9660 image, a disk image or a zip archive\n" % image.encode()),
    ("zip without the question folder", elsewhere, b"", 0,
     lambda image: b"pavend: no folder quest in %s/DATA2\n" % image.encode()),
]


# The bodies of the drive cases that the page reads: folders, zip, Rock Ridge.
MODULE_BODIES = ("folder", "zip", "rockridge")


def run_drive_row(node, module, row, kind, root):
    """A drive case, as the host's table gives it: its line without what the
    host adds about where its drive came from."""
    drive = drive_cases.build(row, kind, root)
    done = run_node(node, module, {"Q": ("--drive" if kind == "folder" else "--image", drive)}, [])
    return drive_cases.check(row, done, drive, host=False)


def image_problems(node, module, image, status, out, stderr_problem):
    """What a run of the image gets wrong: its status, its listing (unless
    out is None) and what stderr_problem(stderr) says of its lines; None
    if nothing."""
    done = run_node(node, module, {"Q": ("--image", image)}, [])
    problems = []
    if done.returncode != status:
        problems.append("status %d, want %d" % (done.returncode, status))
    if out is not None:
        problems.append(compare("stdout", done.stdout, out))
    problems.append(stderr_problem(done.stderr))
    return "; ".join(p for p in problems if p) or None


def run_fault(node, module, fault, root):
    name, make, out, status, err = fault
    image = make(os.path.join(root, "disc.img"))
    want = err(image)

    def stderr_problem(stderr):
        if isinstance(want, bytes):
            return compare("stderr", stderr, want)
        return None if want.fullmatch(stderr) else "stderr %r" % stderr
    return image_problems(node, module, image, status, out, stderr_problem)


# The host's rows of damaged disk images (run_images.py), each with the
# same listing, status and line in the page.
DISK_FAULTS = [row for row in run_images.HOSTILE
               if row[0].split(" ")[0] in ("FAT:", "FAT16:", "D88:", "D88", "HDI", "raw", "NFD", "fragmented")]


def run_disk_fault(node, module, fault, root):
    name, make, status, out, err = fault[:5]
    image = make(root)
    if image is None:
        return None
    return image_problems(node, module, image, status, out, lambda stderr: err(image, stderr))


def main():
    module = os.path.abspath(sys.argv[1])
    if not os.path.exists(module):
        return tool_missing("%s was not built: clang cannot target wasm32 here (it needs clang "
                            "and lld)" % module)
    node = shutil.which("node")
    if node is None:
        return tool_missing("node is not installed (Debian's nodejs)")
    results = []
    dos_cases = [c for c in CASES + START_UP if "dos" in c["builds"]]
    kinds = [None] + [kind for kind in IMAGE_KINDS if not images.missing_tool(kind)]
    for kind in kinds:
        for case in dos_cases:
            if kind and image_misfit(case, kind):
                continue
            with tempfile.TemporaryDirectory() as root:
                name = case["name"] + (" (%s)" % kind if kind else "")
                try:
                    results.append((name, run_case(node, module, case, root, kind)))
                except subprocess.TimeoutExpired:
                    results.append((name, "hung"))
    for row in drive_cases.ROWS:
        for kind in row["bodies"]:
            if kind in MODULE_BODIES and not drive_cases.missing_tool(kind):
                with tempfile.TemporaryDirectory() as root:
                    results.append(("%s (%s)" % (row["name"], kind),
                                    run_drive_row(node, module, row, kind, os.path.realpath(root))))
    for fault in IMAGE_FAULTS if "iso" in kinds else []:
        with tempfile.TemporaryDirectory() as root:
            results.append((fault[0], run_fault(node, module, fault, root)))
    for fault in DISK_FAULTS if "fat12" in kinds else []:
        with tempfile.TemporaryDirectory() as root:
            results.append((fault[0], run_disk_fault(node, module, fault, root)))
    with tempfile.TemporaryDirectory() as root:
        # The 21 question files, each far from the next.
        spread = zip_faults.zip_of(os.path.join(root, "spread.zip"), [
            (q(suffix), qfile(*[record(b"%s%d" % (suffix.encode(), i)) for i in range(1200)]))
            for suffix in SUFFIXES], zip_faults.zipfile.ZIP_STORED)
        done = subprocess.run([node, HOST_CHECKS, module, spread], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=120)
    failed = [line for line in done.stdout.decode(errors="replace").splitlines()
              if not line.startswith("ok: ")]
    results.append(("host checks", "; ".join(failed) or None if done.returncode == 0 else
                    "; ".join(failed) or "status %d" % done.returncode))
    return report(results)


if __name__ == "__main__":
    sys.exit(main())

# SPDX-License-Identifier: ISC
"""Drives that are disc images or archives, where they differ from folders:
damaged and foreign files, names that differ only in case, entries that are
no regular files, encrypted entries, a question file that breaks part way.
The listing cases themselves run through images in run_host.py --image."""

import errno
import io
import itertools
import os
import random
import shutil
import subprocess
import sys
import tarfile
import tempfile
import threading
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cases import (LONG_A, LONG_Q, ONE, ONE_OUT, block, many_out, qfile, record, q,  # noqa: E402
                   MANY)
from collection import Skip, compare, run_tests, write_files  # noqa: E402
import images  # noqa: E402
import disk_images  # noqa: E402
from tools import tool_missing  # noqa: E402

NEXT = qfile(record(b"next file"))
BIG = {q(0): qfile(*MANY), q(1): NEXT}
BIG_OUT = many_out(300) + block(301, b"next file")


def run(program, image, args=(), timeout=30):
    env = {k: v for k, v in os.environ.items() if not k.startswith("PAVEND_DRIVE_")}
    env["PAVEND_DRIVE_Q"] = image
    return subprocess.run([program] + list(args), env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=timeout)


def check(done, status, out, err):
    """err: the exact stderr, or a function that says what is wrong with it."""
    problems = []
    if done.returncode != status:
        problems.append("status %d, want %d" % (done.returncode, status))
    if out is not None:
        problems.append(compare("stdout", done.stdout, out))
    if callable(err):
        problems.append(err(done.stderr))
    else:
        problems.append(compare("stderr", done.stderr, err))
    return "; ".join(p for p in problems if p) or None


def one_line_about(image, *words):
    """A check of stderr: one line naming image, with each of words."""
    def check_line(err):
        start = b"pavend: " + image.encode() + b": "
        if not err.startswith(start) or err.count(b"\n") != 1 or not err.endswith(b"\n"):
            return "stderr %r is not one line about %s" % (err, image)
        for word in words:
            if word not in err:
                return "stderr %r does not say %r" % (err, word)
        return None
    return check_line


def make_iso(root, files, kind="iso"):
    folder = os.path.join(root, "drive")
    write_files(folder, files)
    return images.pack(folder, kind, os.path.join(root, "disc.iso"))


def cut(image, size):
    with open(image, "r+b") as f:
        f.truncate(size)


def iso_cut_before_directories(program, root):
    image = make_iso(root, ONE)
    cut(image, 17 * 2048)   # the primary volume descriptor, nothing after it
    return check(run(program, image), 1, b"", one_line_about(image, b"the image ends at byte "))


def iso_cut_inside_a_file(program, root):
    image = make_iso(root, BIG)
    with open(image, "rb") as f:
        start = f.read().index(MANY[0][:8]) - 112
    cut(image, start + 112 + 100 * 256 + 50)
    # qd0.dat lists records 1 to 100, then the read past the image's end has
    # its one line; qd1.dat is gone with the rest.
    return check(run(program, image), 1, many_out(100),
                 one_line_about(image, b"the image ends at byte "))


def no_archive(program, root, data):
    image = os.path.join(root, "notes.txt")
    with open(image, "wb") as f:
        f.write(data)
    err = b"pavend: " + image.encode() + b": Unrecognized archive format\n"
    return check(run(program, image), 1, b"", err)


def without_data2(program, root):
    image = make_iso(root, {"OTHER/README.TXT": b"no collection here"})
    err = b"pavend: no folder data2/quest in %s (drive Q: is $PAVEND_DRIVE_Q)\n" % image.encode()
    return check(run(program, image), 0, b"", err)


def zip_of(root, entries, name="disc.zip", method=zipfile.ZIP_DEFLATED):
    image = os.path.join(root, name)
    with zipfile.ZipFile(image, "w", method) as z:
        for path, data in entries:
            z.writestr(path, data)
    return image


def iso_of(root, entries, option, links=()):
    """An ISO image made by genisoimage with option ("-J", "-R") from
    entries ((path, bytes)), with links ({path: target}) where it keeps them."""
    folder = os.path.join(root, "drive")
    write_files(folder, dict(entries), links)
    image = os.path.join(root, "disc.iso")
    subprocess.run(["genisoimage", "-quiet", option, "-o", image, folder], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return image


def tar_of(root, entries, name="disc.tar"):
    """entries: (path, bytes) for files, (path, "->target") for symbolic links,
    (path, "=>target") for hard links."""
    image = os.path.join(root, name)
    with tarfile.open(image, "w") as t:
        for path, data in entries:
            info = tarfile.TarInfo(path)
            if isinstance(data, str):
                info.type = tarfile.SYMTYPE if data.startswith("->") else tarfile.LNKTYPE
                info.linkname = data[2:]
                t.addfile(info)
            else:
                info.size = len(data)
                t.addfile(info, io.BytesIO(data))
    return image


# The exact spelling comes last, so that the first name that matches is not
# taken; qd2.dat is only in a folder that the rule does not pick.
CASE_ENTRIES = [
    ("DATA2/QUEST/QD0.DAT", qfile(record(b"upper"))),
    ("data2/quest/qD1.dat", qfile(record(b"mixed1"))),
    ("data2/quest/QD1.DAT", qfile(record(b"upper1"))),
    ("DATA2/QUEST/QD2.DAT", qfile(record(b"other folder"))),
    ("data2/quest/qd0.dat", qfile(record(b"exact"))),
]
CASE_OUT = block(1, b"exact") + block(2, b"upper1")


def names_differing_in_case(program, root, make):
    return check(run(program, make(root, CASE_ENTRIES)), 0, CASE_OUT, b"")


def crowded_folder(program, root):
    # More names in the folder than the index holds: it keeps the variants
    # of one file name at a time, and the rule still holds.
    fillers = [("DATA2/QUEST/F%04d.TXT" % i, b"") for i in range(2500)]
    image = zip_of(root, fillers[:1000] + [(q(1), qfile(record(b"upper1")))] + fillers[1000:]
                   + [(q(0), qfile(record(b"first"))),
                      ("DATA2/QUEST/Qd1.Dat", qfile(record(b"mixed1")))])
    return check(run(program, image), 0, block(1, b"first") + block(2, b"upper1"), b"")


def same_name_twice(program, root):
    # As tar unpacks, the later entry of one name is the one that counts.
    image = tar_of(root, [(q(0), qfile(record(b"old"))), (q(0), qfile(record(b"new")))])
    return check(run(program, image), 0, block(1, b"new"), b"")


def not_regular_files(program, root):
    # A link to a file beside it is followed; a folder in a file's place is
    # passed over.
    image = tar_of(root, [(q(0), "->QD1.DAT"), (q(1), NEXT), (q(2) + "/INSIDE", b"x")])
    return check(run(program, image), 0, block(1, b"next file") + block(2, b"next file"), b"")


def hard_links(program, root):
    # Files that share their bytes: a tar's hard link, and an ISO image made
    # from linked files, where the second file is an entry without data.
    out = block(1, b"shared") + block(2, b"shared") + block(3, b"next file")
    image = tar_of(root, [(q(0), qfile(record(b"shared"))), (q(1), "=>" + q(0)), (q(2), NEXT)])
    problems = [check(run(program, image), 0, out, b"")]
    folder = os.path.join(root, "drive")
    write_files(folder, {q(0): qfile(record(b"shared")), q(2): NEXT})
    os.link(os.path.join(folder, q(0)), os.path.join(folder, q(1)))
    image = images.pack(folder, "iso", os.path.join(root, "linked.iso"))
    problems.append(check(run(program, image), 0, out, b""))
    return "; ".join(p for p in problems if p) or None


def encrypted(program, root):
    if not shutil.which("zip"):
        return tool_missing("zip is missing: no encrypted archive") and "zip is missing"
    folder = os.path.join(root, "drive")
    write_files(folder, {q(0): ONE[q(0)], q(1): NEXT})
    image = os.path.join(root, "secret.zip")
    subprocess.run(["zip", "-q", "-r", "-P", "secret", image, "DATA2"], cwd=folder, check=True)
    return check(run(program, image), 1, b"", one_line_about(image))


def bad_checksum(program, root):
    # A stored file with one byte changed: its listing is all there, then
    # the checksum fails at its end; the run goes on.
    data = bytearray(qfile(*MANY[:10]))
    image = zip_of(root, [(q(0), bytes(data)), (q(1), NEXT)], method=zipfile.ZIP_STORED)
    with open(image, "r+b") as f:
        whole = bytearray(f.read())
        at = whole.index(b"q9\0")
        whole[at] = ord("Q")
        f.seek(0)
        f.write(whole)
    out = many_out(9) + block(10, b"Q9", b"r9", b"w", b"x", b"y9") + block(11, b"next file")
    return check(run(program, image), 1, out, one_line_about(image, b"DATA2/QUEST/QD0.DAT: bad CRC"))


def large_image(program, root):
    # More than one read of the image per file, and files in an order the
    # lister does not visit them in, through an ISO, a zip and a tar.
    entries = [(q(i), qfile(*MANY, record(b"file %d" % i))) for i in (3, 1, 2)]
    want = b"".join(many_out(300, 1 + 301 * n) + block(301 * (n + 1), b"file %d" % i)
                    for n, i in enumerate((1, 2, 3)))
    problems = [check(run(program, make(root, entries)), 0, want, b"")
                for make in (zip_of, tar_of, lambda root, entries: make_iso(root, dict(entries)))]
    return "; ".join(p for p in problems if p) or None


# Links inside archives, as bsdtar -x would leave them in a folder: data2 and
# quest are symbolic links, qd1.dat links up and across; links to a host
# path, out of the archive's top, or in a loop name nothing.
LINKED_FOLDER = {
    "real/q/QD0.DAT": qfile(record(b"zero")),
    "real/other/one.dat": qfile(record(b"one")),
}
LINKS = {
    "data2": "real",
    "real/quest": "q",
    "real/q/QD1.DAT": "../other/one.dat",
    "real/q/QD2.DAT": "/etc/passwd",
    "real/q/QD3.DAT": "../../../../outside/QD3.DAT",
    "real/q/QD4.DAT": "QD5.DAT",
    "real/q/QD5.DAT": "QD4.DAT",
}
LINKED_OUT = block(1, b"zero") + block(2, b"one")
# QD4 and QD5 lead to each other: each is given up with a line, naming the
# link met last, at its place inside the archive.
LINKED_ERR = (b"pavend: @: real/q/QD4.DAT: Too many levels of symbolic links\n"
              b"pavend: @: real/q/QD5.DAT: Too many levels of symbolic links\n")
LINK_KINDS = {"tar": ["--format", "ustar"], "zip": ["--format", "zip"], "7z": ["--format", "7zip"],
              "cpio": ["--format", "newc"]}


def symbolic_links(program, root):
    folder = os.path.join(root, "drive")
    write_files(folder, LINKED_FOLDER, LINKS)
    problems = []
    for kind, options in LINK_KINDS.items():
        if not shutil.which("bsdtar"):
            return Skip("bsdtar is missing")
        image = os.path.join(root, "links." + kind)
        subprocess.run(["bsdtar", "-cf", image] + options + ["-C", folder, "."], check=True)
        problem = check(run(program, image), 1, LINKED_OUT, LINKED_ERR.replace(b"@", image.encode()))
        problems.append(problem and kind + ": " + problem)
    image = os.path.join(root, "links.iso")
    subprocess.run(["genisoimage", "-quiet", "-R", "-o", image, folder], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    problem = check(run(program, image), 1, LINKED_OUT, LINKED_ERR.replace(b"@", image.encode()))
    problems.append(problem and "Rock Ridge: " + problem)
    return "; ".join(p for p in problems if p) or None


def cpio_hard_links(program, root):
    # newc keeps a linked file's bytes with its last name only.
    if not shutil.which("bsdtar"):
        return Skip("bsdtar is missing")
    folder = os.path.join(root, "drive")
    write_files(folder, {q(0): qfile(record(b"shared")), q(3): NEXT})
    for n in (1, 2):
        os.link(os.path.join(folder, q(0)), os.path.join(folder, q(n)))
    image = os.path.join(root, "linked.cpio")
    subprocess.run(["bsdtar", "--format", "newc", "-cf", image, "-C", folder, "."], check=True)
    out = block(1, b"shared") + block(2, b"shared") + block(3, b"shared") + block(4, b"next file")
    return check(run(program, image), 0, out, b"")


def link_to_a_link(program, root):
    image = tar_of(root, [(q(0), qfile(record(b"shared"))), (q(1), "=>" + q(0)),
                          (q(2), "=>" + q(1))])
    return check(run(program, image), 0, block(1, b"shared") * 1 + block(2, b"shared")
                 + block(3, b"shared"), b"")


def many_of_one_name(program, root):
    # The last of 2,100 entries of one name is the one unpacking leaves.
    entries = [(q(0), qfile(record(b"copy %d" % n))) for n in range(2100)]
    return check(run(program, tar_of(root, entries)), 0, block(1, b"copy 2099"), b"")



def seven_zip_after_a_large_entry(program, root):
    # A solid 7z whose first entry (1 MiB, a multiple of 64 KiB) is no
    # question file: libarchive 3.6 fails to skip such an entry.
    if not shutil.which("bsdtar"):
        return Skip("bsdtar is missing")
    folder = os.path.join(root, "drive")
    write_files(folder, {"A/FILLER.BIN": bytes(range(256)) * 4096, q(0): ONE[q(0)], q(1): NEXT,
                         q(2): NEXT})
    image = os.path.join(root, "disc.7z")
    subprocess.run(["bsdtar", "--format", "7zip", "-cf", image, "-C", folder, "A", "DATA2"],
                   check=True)
    return check(run(program, image), 0, block(1, b"one", b"a", b"b", b"c", b"d")
                 + block(2, b"next file") + block(3, b"next file"), b"")


def installed_deep(program, root):
    # The program alone (no module beside it) in a folder whose path is
    # near the system's limit: where the module is looked for next must not
    # overrun the loader's buffer. The module is then not found: one line.
    image = make_iso(root, ONE)
    folder = root
    while len(folder) < 4085 - len("/pavend") - 251:
        folder = os.path.join(folder, "d" * 250)
    folder = os.path.join(folder, "e" * (4085 - len("/pavend") - len(folder) - 1))
    os.makedirs(folder)
    shutil.copy(program, os.path.join(folder, "pavend"))
    env = {k: v for k, v in os.environ.items() if not k.startswith("PAVEND_DRIVE_")}
    env["PAVEND_DRIVE_Q"] = image
    done = subprocess.run(["./pavend"], cwd=folder, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=30)
    return check(done, 1, b"", one_line_about(image))

# Zip archives as the zip drive reads them, each listed from a stored and
# from a deflated archive. Links as zip -y keeps them: the target is the
# entry's bytes (a 309-byte one climbs out of the archive: nothing).
ZIP_LISTINGS = [
    ("zip: the later of two entries of one name",
     [(q(0), qfile(record(b"old"))), (q(0), qfile(record(b"new")))], block(1, b"new")),
    ("zip: links, one of a 309-byte target",
     [(q(0), qfile(record(b"zero"))), (q(1), "->QD0.DAT"), (q(2), "->" + "../" * 100 + "a" * 9),
      (q(3), "->../QUEST/./QD0.DAT")],
     block(1, b"zero") + block(2, b"zero") + block(3, b"zero")),
    ("zip: names parted by '\\' as DOS zippers write them, or with './' and '//'",
     [("DATA2\\QUEST\\QD0.DAT", qfile(record(b"backslash"))),
      ("./DATA2//QUEST/./QD1.DAT", qfile(record(b"dots")))],
     block(1, b"backslash") + block(2, b"dots")),
    ("zip: a name with a '..' part is passed over",
     [("DATA2/QUEST/../QUEST/QD0.DAT", qfile(record(b"climbs"))), (q(1), NEXT)], block(1, b"next file")),
]


def zip_listing(entries, out):
    def test(program, root):
        import warnings
        problems = []
        for method in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED):
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")     # zipfile's on a name twice
                image = images.zip_with_links(os.path.join(root, "disc%d.zip" % method), entries, method)
            problem = check(run(program, image), 0, out, b"")
            problems.append(problem and "method %d: %s" % (method, problem))
        return "; ".join(p for p in problems if p) or None
    return test


def zip_y_links(program, root):
    # zip -y itself: QD1.DAT -> QD0.DAT, QD2.DAT -> a 309-byte target.
    if not shutil.which("zip"):
        return Skip("zip is missing")
    folder = os.path.join(root, "drive")
    write_files(folder, {q(0): qfile(record(b"zero"))},
                {q(1): "QD0.DAT", q(2): "../" * 100 + "a" * 9})
    image = os.path.join(root, "links.zip")
    subprocess.run(["zip", "-q", "-y", "-r", image, "DATA2"], cwd=folder, check=True)
    return check(run(program, image), 0, block(1, b"zero") + block(2, b"zero"), b"")


def self_extracting_zip(program, root):
    # A program before the archive, whose offsets do not count it.
    image = zip_of(root, TWO.items())
    with open(image, "rb") as f:
        archive = f.read()
    with open(image, "wb") as f:
        f.write(b"MZ" + b"\x90" * 5000 + archive)
    return check(run(program, image), 0, block(1, b"one", b"a", b"b", b"c", b"d") + block(2, b"next file"), b"")


def tar_holding_a_zip(program, root):
    # A zip as a tar's last member: its end record lies in the tar's last
    # 64 KiB, with the tar's own end after it. The tar is the drive.
    inner = zip_of(root, [(q(0), qfile(record(b"in the zip")))], name="inner.zip")
    with open(inner, "rb") as f:
        image = tar_of(root, [(q(0), qfile(record(b"in the tar"))), ("EXTRA/INNER.ZIP", f.read())])
    return check(run(program, image), 0, block(1, b"in the tar"), b"")


def best_of_three(command, env=None):
    best = None
    for _ in range(3):
        start = time.monotonic()
        subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        taken = time.monotonic() - start
        best = taken if best is None else min(best, taken)
    return best


def many_names_zip(program, root):
    # 100,000 names, so that zipfile adds a zip64 end record: listed, in
    # at most twice the time bsdtar takes to list the names.
    image = os.path.join(root, "many.zip")
    with zipfile.ZipFile(image, "w", zipfile.ZIP_STORED) as z:
        for n in range(100000):
            z.writestr("DATA2/QUEST/F%06d.TXT" % n, b"")
        z.writestr(q(0), ONE[q(0)])
    with open(image, "rb") as f:
        f.seek(-200, os.SEEK_END)
        if b"PK\6\6" not in f.read():
            return "zipfile wrote no zip64 end record"
    problem = check(run(program, image), 0, block(1, b"one", b"a", b"b", b"c", b"d"), b"")
    if problem or not shutil.which("bsdtar"):
        return problem
    env = {k: v for k, v in os.environ.items() if not k.startswith("PAVEND_DRIVE_")}
    env["PAVEND_DRIVE_Q"] = image
    ours, bsdtar = best_of_three([program], env), best_of_three(["bsdtar", "-tf", image])
    if ours > 2 * slower(program) * bsdtar + 0.05:
        return "%.3f s, bsdtar -tf %.3f s" % (ours, bsdtar)
    return None


FAULTS = [
    ("ISO image cut before its directories", iso_cut_before_directories),
    ("ISO image cut inside a question file", iso_cut_inside_a_file),
    ("a file that is no archive", lambda p, r: no_archive(p, r, b"just some notes\n" * 100)),
    ("an empty file", lambda p, r: no_archive(p, r, b"")),
    ("an image without data2", without_data2),
    ("names that differ only in case, zip", lambda p, r: names_differing_in_case(p, r, zip_of)),
    ("names that differ only in case, tar", lambda p, r: names_differing_in_case(p, r, tar_of)),
    ("names that differ only in case, Joliet",
     lambda p, r: names_differing_in_case(p, r, lambda root, e: iso_of(root, e, "-J"))),
    ("names that differ only in case, Rock Ridge",
     lambda p, r: names_differing_in_case(p, r, lambda root, e: iso_of(root, e, "-R"))),
    ("one name twice in a tar", same_name_twice),
    ("a folder of more names than the index holds", crowded_folder),
    ("links are followed, folders passed over", not_regular_files),
    ("hard links share their bytes", hard_links),
    ("encrypted zip: one line", encrypted),
    ("a checksum that fails at a file's end", bad_checksum),
    ("large files out of order", large_image),
    ("symbolic links inside tar, zip, 7z, cpio and Rock Ridge", symbolic_links),
    ("cpio hard links: the bytes with the last name", cpio_hard_links),
    ("a hard link to a hard link", link_to_a_link),
    ("2,100 entries of one name", many_of_one_name),
    ("7z: question files after a 1 MiB entry", seven_zip_after_a_large_entry),
    ("the program in a folder of a 4,085-byte path", installed_deep),
    ("zip: links that zip -y keeps", zip_y_links),
    ("zip: a self-extracting archive", self_extracting_zip),
    ("a tar whose last member is a zip", tar_holding_a_zip),
    ("zip: 100,000 names and a zip64 end record, within twice bsdtar's time", many_names_zip),
] + [(name, zip_listing(entries, out)) for name, entries, out in ZIP_LISTINGS]


# Damaged and hostile images: each made from a small collection with its bytes
# changed in a named place; each must end in time, within the memory bound,
# with its status and one line.
PEAK_MIB = 256


def run_measured(program, image, seconds):
    """(status, stdout, stderr, seconds taken, peak MiB) of a run on image,
    killed after seconds.  The peak is the child's (wait4's ru_maxrss), which
    counts Python's pages as the child held them before its exec (about
    16 MiB): a bound from above, which is what the rows check."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("PAVEND_DRIVE_")}
    env["PAVEND_DRIVE_Q"] = image
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        start = time.monotonic()
        child = subprocess.Popen([program], env=env, stdout=out, stderr=err,
                                 stdin=subprocess.DEVNULL)
        timer = threading.Timer(seconds, child.kill)
        timer.start()
        _, status, usage = os.wait4(child.pid, 0)
        timer.cancel()
        child.returncode = os.waitstatus_to_exitcode(status)
        taken = time.monotonic() - start
        out.seek(0)
        err.seek(0)
        return (os.waitstatus_to_exitcode(status), out.read(), err.read(), taken,
                usage.ru_maxrss / 1024)


TWO = {q(0): ONE[q(0)], q(1): NEXT}


QD0_RECORD = "DATA2/QUEST/QD0.DAT;1"


def iso_changed(changes, files=TWO):
    """A maker: an ISO image of files with changes to directory records:
    {path as recorded ("DATA2/QUEST/QD0.DAT;1"): {offset in its record: bytes}}."""
    def make(root):
        image = make_iso(root, files)
        found = images.iso_records(image)
        return images.patched(image, {found[path][0] + offset: data
                                      for path, change in changes.items()
                                      for offset, data in change.items()})
    return make


iso_number = images.both_endian     # a 32-bit field of a directory record


def iso_block_size(size):
    # The logical block size of the primary volume descriptor (byte 128).
    return lambda root: images.patched(make_iso(root, TWO),
                                       {16 * 2048 + 128: images.both_endian(size, 2)})


def iso_data2_is_root(root):
    # DATA2's record names the root's extent: a directory that holds itself.
    image = make_iso(root, TWO)
    found = images.iso_records(image)
    return images.patched(image, {found["DATA2"][0] + 2: iso_number(found[""][1])})


def iso_quest_to_the_end(root):
    # A sparse image of 1.5 GiB, the rest of it QUEST's by its size.
    image = make_iso(root, TWO)
    at, extent, _ = images.iso_records(image)["DATA2/QUEST"]
    cut(image, 3 << 29)
    return images.patched(image, {at + 10: iso_number((3 << 29) - extent * 2048)})


def iso_quest_of(records):
    """A maker: an ISO image of TWO whose QUEST is a directory made here of
    records(found), found the image's records as iso_records gives them."""
    def make(root):
        image = make_iso(root, TWO)
        return images.iso_new_directory(image, "DATA2/QUEST", records(images.iso_records(image)))
    return make


def own(found, path, name=None):
    """path's own record again, under name when given."""
    _, extent, size = found[path]
    return images.iso_directory_record(name or path.rsplit("/", 1)[1].encode(), extent, size)


# 131,100 records of QD0.DAT with QD1.DAT's bytes, then its own: the last
# of a name is the one unpacking leaves. A million empty files before both.
QD1_RECORD = "DATA2/QUEST/QD1.DAT;1"
MANY_OF_QD0 = iso_quest_of(lambda found: [own(found, QD1_RECORD, b"QD0.DAT;1")] * 131100
                           + [own(found, QD0_RECORD), own(found, QD1_RECORD)])
MILLION_EMPTY = iso_quest_of(lambda found: [images.iso_directory_record(b"F%07d.;1" % n, 0, 0)
                                            for n in range(1000000)]
                             + [own(found, QD0_RECORD), own(found, QD1_RECORD)])


def iso_in_extents(apart):
    """A maker: QD0.DAT in two extents (flag 0x80 on the first), the second
    QD0.DAU's record renamed, whose bytes genisoimage lays right after
    QD0.DAT's. apart: the first part is no whole sector, so that the second
    does not follow it."""
    def make(root):
        data = qfile(*MANY[:15])
        split = 2000 if apart else 2048
        image = make_iso(root, {q(0): data[:split], "DATA2/QUEST/QD0.DAU": data[split:],
                                q(1): NEXT})
        found = images.iso_records(image)
        first, second = found[QD0_RECORD], found["DATA2/QUEST/QD0.DAU;1"]
        assert second[1] == first[1] + 1, "QD0.DAU's bytes do not follow QD0.DAT's"
        return images.patched(image, {first[0] + 25: b"\x80", second[0] + 33: b"QD0.DAT;1"})
    return make


def rock_ridge_links(root):
    # qd1.dat links to qd0.dat, qd2.dat and qd3.dat to each other, qd4.dat
    # to a host file.
    return iso_of(root, [("data2/quest/qd0.dat", qfile(record(b"zero")))], "-R",
                  {"data2/quest/qd1.dat": "qd0.dat", "data2/quest/qd2.dat": "qd3.dat",
                   "data2/quest/qd3.dat": "qd2.dat", "data2/quest/qd4.dat": "/etc/passwd"})


def rock_ridge_continuation_loop(root):
    # qd0.dat's Rock Ridge entries begin with a CE that names themselves.
    image = iso_of(root, [("data2/quest/qd0.dat", ONE[q(0)])], "-R")
    # After "QD0.DAT;1", of an odd length: no pad byte before them.
    entries = images.iso_records(image)[QD0_RECORD][0] + 33 + 9
    return images.patched(image, {entries: b"CE\x1c\x01" + iso_number(entries // 2048)
                                  + iso_number(entries % 2048) + iso_number(28)})


def no_lines(image, err):
    return err and "stderr %r" % err or None


def iso_descriptor_byte(root):
    # The length byte of the root directory record in the primary volume
    # descriptor (byte 156 of sector 16).
    return images.patched(make_iso(root, TWO), {16 * 2048 + 156: b"\xff"})


def file_of_zeros(path, size):
    with open(path, "wb") as f:
        f.write(b"\0" * size)
    return path


def zeros(root):
    return file_of_zeros(os.path.join(root, "zeros.iso"), 300000)


def iso_cut_at(size):
    def make(root):
        image = make_iso(root, TWO)
        cut(image, size)
        return image
    return make


def zip_cut_in_central_directory(root):
    image = zip_of(root, TWO.items())
    cut(image, os.path.getsize(image) - 40)
    return image


def xz_dictionary_of_1_5_gib(root):
    if not shutil.which("xz"):
        return None
    image = tar_of(root, TWO.items())
    subprocess.run(["xz", "-0", image], check=True)
    return images.xz_dictionary(image + ".xz", 37)


def stored_zip_changed_after_end_record(root):
    # One byte of qd0.dat after its end record: the listing is whole, and the
    # checksum at the entry's end then fails.
    data = qfile(record(b"kept"), record(b""), record(b"after the end"))
    image = zip_of(root, [(q(0), data), (q(1), NEXT)], method=zipfile.ZIP_STORED)
    with open(image, "rb") as f:
        at = f.read().index(b"after the end")
    return images.patched(image, {at: b"A"})


def stored_zip_size_lies(root):
    # qd0.dat's compressed and uncompressed sizes in its local header and in
    # the central directory say 4 GiB - 1.
    image = zip_of(root, [(q(0), ONE[q(0)]), (q(1), NEXT)], method=zipfile.ZIP_STORED)
    with open(image, "rb") as f:
        whole = f.read()
    local = whole.index(b"PK\3\4")
    central = whole.index(b"PK\1\2")
    return images.patched(image, {local + 18: b"\xff" * 8, central + 20: b"\xff" * 8})


def newline_in_path(root):
    return file_of_zeros(os.path.join(root, "disc\nimage.iso"), 1000)


def read_error_while_sniffing(root):
    # Reading /proc/self/mem at offset 0 fails with EIO.
    if not os.path.exists("/proc/self/mem"):
        return None
    image = os.path.join(root, "mem.iso")
    os.symlink("/proc/self/mem", image)
    return image


def zip_patched(change, files=None, method=zipfile.ZIP_STORED):
    """A make(root): a zip of TWO (or files) with change(data, local,
    central, end) -> {offset: bytes} written over it, where local and
    central are qd0.dat's headers and end is the end record."""
    def make(root):
        image = zip_of(root, (files or TWO).items(), method=method)
        with open(image, "rb") as f:
            data = f.read()
        local, central = images.zip_headers(data, q(0))
        return images.patched(image, change(data, local, central, data.rindex(b"PK\5\6")))
    return make


def word(data, at, more=0):
    """The 32-bit field at at of data, with more added, as bytes to write."""
    import struct
    return struct.pack("<I", struct.unpack_from("<I", data, at)[0] + more)


TEN = {q(0): qfile(*MANY[:10]), q(1): NEXT}


def zip_bomb(root, zeros=512 << 20):
    # 512 MiB of zeros (or zeros bytes) in half a megabyte, in an entry that
    # declares 1 MiB.
    stream = images.deflate_bomb(zeros)
    image = zip_of(root, [(q(0), bytes(len(stream))), (q(1), NEXT)], method=zipfile.ZIP_STORED)
    with open(image, "rb") as f:
        data = f.read()
    local, central = images.zip_headers(data, q(0))
    changes = {local + 30 + len(q(0)): stream}
    for header, method, size in ((local, 8, 22), (central, 10, 24)):
        changes[header + method] = b"\x08\0"
        changes[header + size] = b"\0\0\x10\0"  # 1 MiB
    return images.patched(image, changes)



def lines(*words):
    """A check of stderr: one line, with each of words."""
    def check_line(image, err):
        if err.count(b"\n") != 1 or not err.endswith(b"\n"):
            return "stderr %r is not one line" % err
        return next(("stderr %r does not say %r" % (err, w) for w in words if w not in err), None)
    return check_line


# name, make(root) -> image (None: the tool is missing), status, stdout (None:
# not checked), check of stderr, seconds, peak MiB
HOSTILE = [
    ("ISO: a file's extent at sector 0", iso_changed({QD0_RECORD: {2: iso_number(0)}}), 1, b"",
     lines(b"DATA2/QUEST/QD0.DAT: ", b"system area"), 5, PEAK_MIB),
    ("ISO: a file's extent at sector 0 and its size 4 GiB - 1",
     iso_changed({QD0_RECORD: {2: iso_number(0), 10: iso_number(2**32 - 1)}}), 1, b"",
     lines(b"DATA2/QUEST/QD0.DAT: ", b"system area"), 5, PEAK_MIB),
    ("ISO: a file's extent past the image's end", iso_changed({QD0_RECORD: {2: iso_number(10**5)}}),
     1, b"", lines(b"DATA2/QUEST/QD0.DAT: ", b"the image ends at byte "), 5, PEAK_MIB),
    ("ISO: a directory record of 10 bytes", iso_changed({QD0_RECORD: {0: b"\x0a"}}), 1, b"",
     lines(b"DATA2/QUEST: ", b"record of 10 bytes"), 5, PEAK_MIB),
    ("ISO: a name longer than its record", iso_changed({QD0_RECORD: {32: b"\xff"}}), 1, b"",
     lines(b"DATA2/QUEST: ", b"cannot be"), 5, PEAK_MIB),
    ("ISO: DATA2's extent the root's", iso_data2_is_root, 1, b"", lines(b"loop"), 5, PEAK_MIB),
    ("ISO: QUEST's size past the image's end",
     iso_changed({"DATA2/QUEST": {10: iso_number(2**32 - 2048)}}), 1, b"",
     lines(b"DATA2/QUEST: ", b"the image ends at byte "), 5, PEAK_MIB),
    ("ISO: QUEST's size to the end of a 1.5 GiB image", iso_quest_to_the_end, 1, b"",
     lines(b"DATA2/QUEST: ", b"64 MiB"), 5, PEAK_MIB),
    ("ISO: 131,100 records of QD0.DAT, its own the last", MANY_OF_QD0, 0,
     ONE_OUT + block(2, b"next file"), no_lines, 10, PEAK_MIB),
    ("ISO: a million empty files in QUEST", MILLION_EMPTY, 0, ONE_OUT + block(2, b"next file"),
     no_lines, 10, PEAK_MIB),
    ("ISO: QD0.DAT hidden (listed), QD1.DAT associated (passed over)",
     iso_changed({QD0_RECORD: {25: b"\x01"}, QD1_RECORD: {25: b"\x04"}},
                 {q(0): ONE[q(0)], q(1): qfile(record(b"resource fork")), q(2): NEXT}), 0,
     ONE_OUT + block(2, b"next file"), no_lines, 5, PEAK_MIB),
    ("ISO: QD0.DAT in two extents, one after the other", iso_in_extents(False), 0,
     many_out(15) + block(16, b"next file"), no_lines, 5, PEAK_MIB),
    ("ISO: QD0.DAT in two extents, apart", iso_in_extents(True), 1, b"",
     lines(b"DATA2/QUEST: ", b"extents"), 5, PEAK_MIB),
    *[("ISO: a logical block size of %d" % size, iso_block_size(size), 1, b"", lines(b"block size"),
       5, PEAK_MIB) for size in (0, 1, 512)],
    ("Rock Ridge: links to a file, in a loop and to a host file", rock_ridge_links, 1,
     block(1, b"zero") + block(2, b"zero"), lambda image, err: compare("stderr", err, b"".join(
         b"pavend: %s: data2/quest/qd%d.dat: %s\n"
         % (image.encode(), n, os.strerror(errno.ELOOP).encode()) for n in (2, 3))), 5, PEAK_MIB),
    ("Rock Ridge: a continuation area that names itself", rock_ridge_continuation_loop, 1, b"",
     lines(b"data2/quest: ", b"continuation"), 5, PEAK_MIB),
    ("ISO: a byte of the primary volume descriptor", iso_descriptor_byte, 1, b"",
     lines(b"volume descriptor"), 5, PEAK_MIB),
    ("a file of zeros", zeros, 1, b"", lines(b"no entries"), 5, PEAK_MIB),
    ("ISO cut at 33,000 bytes", iso_cut_at(33000), 1, b"", lines(b"the image ends at byte 33000"),
     5, PEAK_MIB),
    ("ISO cut at 20,000 bytes", iso_cut_at(20000), 1, b"", lines(b"no entries"), 5, PEAK_MIB),
    ("zip cut inside its central directory", zip_cut_in_central_directory, 1, b"",
     lines(b"Truncated ZIP"), 5, PEAK_MIB),
    ("tar.xz whose block declares a 1.5 GiB dictionary", xz_dictionary_of_1_5_gib, 1, b"",
     lines(b"memory"), 10, PEAK_MIB),
    ("stored zip: a byte changed after the end record", stored_zip_changed_after_end_record, 1,
     block(1, b"kept") + block(2, b"next file"), lines(b"DATA2/QUEST/QD0.DAT: ", b"CRC"), 5,
     PEAK_MIB),
    ("stored zip: an entry's sizes say 4 GiB", stored_zip_size_lies, 1, None,
     lines(b"DATA2/QUEST/QD0.DAT: "), 5, PEAK_MIB),
    ("a newline in the image's path", newline_in_path, 1, b"",
     lambda image, err: lines(b"disc?image.iso: ")(image, err), 5, PEAK_MIB),
    ("a read error while the format is sniffed", read_error_while_sniffing, 1, b"",
     lines(b"Input/output error"), 5, PEAK_MIB),
    ("zip: its end record points outside the archive",
     zip_patched(lambda data, local, central, end: {end + 16: b"\0\0\xff\x7f"}), 1, b"",
     lines(b"end record points outside"), 5, PEAK_MIB),
    ("zip: its central directory 10 bytes shorter than its entries",
     zip_patched(lambda data, local, central, end: {end + 12: word(data, end + 12, -10)}), 1, b"",
     lines(b"central directory is cut short"), 5, PEAK_MIB),
    ("zip: qd0.dat's local header past the end",
     zip_patched(lambda data, local, central, end: {central + 42: b"\0\0\0\x10"}), 1, b"",
     lines(b"the image ends at byte"), 5, PEAK_MIB),
    ("zip: qd0.dat's central sizes 256 short of its local header's",
     zip_patched(lambda data, local, central, end: {central + 20: word(data, central + 20, -256),
                                                    central + 24: word(data, central + 24, -256)}, TEN),
     1, block(1, b"next file"), lines(b"DATA2/QUEST/QD0.DAT: Inconsistent ", b" in central directory, ", b" in local header"), 5, PEAK_MIB),
    ("zip: qd0.dat inflates to fewer bytes than it declares",
     zip_patched(lambda data, local, central, end: {local + 22: word(data, local + 22, 1000),
                                                    central + 24: word(data, central + 24, 1000)},
                 TEN, zipfile.ZIP_DEFLATED),
     1, many_out(10) + block(11, b"next file"), lines(b"DATA2/QUEST/QD0.DAT: inflates to fewer bytes"), 5,
     PEAK_MIB),
    ("zip: qd0.dat's deflated bytes damaged",
     zip_patched(lambda data, local, central, end: {local + 30 + len(q(0)) + 100: b"\xff" * 300},
                 {q(0): qfile(*MANY), q(1): NEXT}, zipfile.ZIP_DEFLATED),
     1, None, lines(b"DATA2/QUEST/QD0.DAT: damaged"), 5, PEAK_MIB),
    ("zip: 512 MiB of zeros in an entry that declares 1 MiB", zip_bomb, 1, block(1, b"next file"),
     lines(b"DATA2/QUEST/QD0.DAT: inflates past its declared size"), 5, PEAK_MIB),
    ("zip: entries compressed by bzip2", lambda root: zip_of(root, TWO.items(), method=zipfile.ZIP_BZIP2), 1,
     b"", lines(b"DATA2/QUEST/QD0.DAT: ", b"method 12"), 5, PEAK_MIB),
]


def hostile_image(make, status, out, err, seconds, peak):
    def test(program, root):
        image = make(root)
        if image is None:
            return Skip("a tool to make the image is missing")
        seconds_here = seconds * slower(program)
        got_status, got_out, got_err, taken, got_peak = run_measured(program, image, seconds_here)
        problems = []
        if taken >= seconds_here:
            problems.append("still running after %d s" % seconds_here)
        if got_peak > peak:
            problems.append("peak memory %.0f MiB, bound %d" % (got_peak, peak))
        if got_status != status:
            problems.append("status %d, want %d" % (got_status, status))
        if out is not None:
            problems.append(compare("stdout", got_out, out))
        problems.append(err(image, got_err))
        return "; ".join(p for p in problems if p) or None
    return test


def changed_between_passes(program, root):
    # qd0.dat (in the first 256 KiB that the reader holds) lists more than
    # the pipe and the output buffer take; while the program waits on the
    # pipe, the image is cut short: qd1.dat must not vanish in silence.
    long_record = record(LONG_Q, *LONG_A)
    image = tar_of(root, [(q(0), qfile(*[long_record] * 700)), (q(1), NEXT)])
    env = {k: v for k, v in os.environ.items() if not k.startswith("PAVEND_DRIVE_")}
    env["PAVEND_DRIVE_Q"] = image
    child = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    first = child.stdout.read(1000)
    cut(image, 512 * 300)
    out = first + child.stdout.read()
    err = child.stderr.read()
    child.wait(30)
    want = b"".join(block(n, LONG_Q, *LONG_A) for n in range(1, 701))
    problems = [compare("stdout", out, want)]
    if child.returncode != 1:
        problems.append("status %d, want 1" % child.returncode)
    problems.append(lines(b"changed or ended while it was read")(image, err))
    return "; ".join(p for p in problems if p) or None


def fifo_swapped_in(program, root):
    # A FIFO and the image take turns at the drive's path while the program
    # runs, over and over: a run that finds the FIFO where it found a file a
    # moment before must not wait on it.
    image = make_iso(root, ONE)
    fifo = os.path.join(root, "fifo")
    os.mkfifo(fifo)
    target, spare = os.path.join(root, "drive.iso"), os.path.join(root, "spare")
    stop = threading.Event()

    def swap():
        while not stop.is_set():
            for source in (image, fifo):
                os.link(source, spare)
                os.replace(spare, target)
    swapper = threading.Thread(target=swap)
    swapper.start()
    hung = 0
    try:
        for _ in range(200):
            try:
                run(program, target, timeout=2)
            except subprocess.TimeoutExpired:
                hung += 1
    finally:
        stop.set()
        swapper.join()
    return "%d of 200 runs waited on the FIFO" % hung if hung else None


def iso_cut_anywhere_early(program, root):
    # Cut at each sector and between them, below the end of the first
    # directory: every cut is a line and status 1, none an empty drive.
    problems = []
    for size in [0, 1, 2047, 2048, 30000] + list(range(32768, 36000, 700)) + [40000, 51000]:
        image = make_iso(root, TWO)
        cut(image, size)
        status, _, err, _, _ = run_measured(program, image, 5)
        if status != 1 or err.count(b"\n") != 1:
            problems.append("cut at %d: status %d, %r" % (size, status, err[-80:]))
        os.remove(image)
        shutil.rmtree(os.path.join(root, "drive"))
    return "; ".join(problems) or None


# PC-98 and PC disk images (disk_images.py), damaged in a named place of
# their FAT, their directories or their container.


def disk_of(root, files, kind="fat12"):
    """A disk image of kind holding files, and the FAT layout of their
    volume where it is a run of the image (None for D88 and NFD)."""
    if disk_images.missing_tool(kind):
        return None, None
    folder = os.path.join(root, "drive")
    write_files(folder, files)
    image = disk_images.pack(folder, kind, os.path.join(root, "disk." + kind))
    offset = disk_images.volume_at(kind, image)
    return image, None if offset is None else disk_images.fat_layout(image, offset)


def fat_changed(change, files=TEN, kind="fat12"):
    """A maker: a disk of files with change(image, layout, qd0) applied, qd0
    being (its entry's byte, its first cluster, its size)."""
    def make(root):
        image, layout = disk_of(root, files, kind)
        if image:
            change(image, layout, disk_images.fat_entry(image, layout, q(0)))
        return image
    return make


def links_back(image, layout, qd0):
    # The second cluster of qd0.dat's six leads back to its first.
    disk_images.fat_set(image, layout, qd0[1] + 1, qd0[1])


DELETED = b"\xe5" + b"X" * 10 + b"\x20" + bytes(20)


def quest_filled(image, layout):
    """QUEST's first cluster, its unused entries made deleted ones, so that
    no entry ends the directory there."""
    quest = disk_images.fat_entry(image, layout, "DATA2/QUEST")[1]
    at = disk_images.cluster_at(layout, quest)
    with open(image, "r+b") as f:
        f.seek(at)
        entries = bytearray(f.read(layout["cluster"]))
        for n in range(0, len(entries), 32):
            if entries[n] == 0:
                entries[n:n + 32] = DELETED
        f.seek(at)
        f.write(entries)
    return quest


def quest_without_end(image, layout, qd0):
    # QUEST's one cluster, without an entry that ends it, leads to itself.
    quest = quest_filled(image, layout)
    disk_images.fat_set(image, layout, quest, quest)


def quest_of_many_entries(image, layout, qd0):
    # QUEST's chain runs on through the volume's last clusters, every entry
    # of them a deleted one: more than 66,000 entries, and no end.
    quest = quest_filled(image, layout)
    count = 66000 * 32 // layout["cluster"] + 1
    first = layout["clusters"] + 1 - count
    with open(image, "r+b") as f:
        f.seek(disk_images.cluster_at(layout, first))
        f.write(DELETED * (count * layout["cluster"] // 32))
    disk_images.fat_set(image, layout, quest, first)
    for cluster in range(first, first + count - 1):
        disk_images.fat_set(image, layout, cluster, cluster + 1)
    disk_images.fat_set(image, layout, first + count - 1, 0xFFFF)


def entry_size(size):
    """qd0.dat's entry made to say size bytes."""
    def change(image, layout, qd0):
        disk_images.write_at(image, qd0[0] + 28, size.to_bytes(4, "little"))
    return change


def fat_value(nth, value):
    """qd0.dat's nth cluster's entry set to value."""
    def change(image, layout, qd0):
        disk_images.fat_set(image, layout, qd0[1] + nth, value)
    return change


def floppy(root, files):
    """The raw 2HD floppy of files, its bytes, and its FAT layout."""
    if disk_images.missing_tool("hdm"):
        return None, None
    folder = os.path.join(root, "drive")
    write_files(folder, files)
    path = os.path.join(root, "raw.hdm")
    raw = disk_images.floppy_2hd(folder, path)
    return raw, dict(disk_images.fat_layout(path), image=path)


def d88_changed(change, files=TEN):
    """A maker: a one-disk D88 of a 2HD floppy of files, with
    change(data, raw, layout) -> {offset: bytes} written over it."""
    def make(root):
        raw, layout = floppy(root, files)
        if raw is None:
            return None
        data = disk_images.d88_disk(raw, disk_images.FLOPPY_2HD)
        image = os.path.join(root, "disk.d88")
        with open(image, "wb") as f:
            f.write(data)
        return images.patched(image, change(data, raw, layout))
    return make


def qd0_fifth_sector(layout):
    """C, H and R of the sector of qd0.dat's fifth record on the 2HD floppy."""
    qd0 = disk_images.fat_entry(layout["image"], layout, q(0))
    sector = (disk_images.cluster_at(layout, qd0[1]) + 112 + 4 * 256) // 1024
    return sector // 16, sector // 8 % 2, sector % 8 + 1


def qd0_sector_missing(data, raw, layout):
    # The sector of qd0.dat's fifth record gets an ID that no track has.
    return {disk_images.d88_sector_header(data, *qd0_fifth_sector(layout)) + 2: b"\x7f"}


def track_5_outside(data, raw, layout):
    return {0x20 + 4 * 5: (0x7FFFFFFF).to_bytes(4, "little")}


def container_of(make, name):
    """A maker: a file of the bytes make(raw) for a 2HD floppy of TWO."""
    def maker(root):
        raw, _ = floppy(root, TWO)
        if raw is None:
            return None
        image = os.path.join(root, name)
        with open(image, "wb") as f:
            f.write(make(raw))
        return image
    return maker


def cut_disk(kind, files, where):
    """A maker: a disk of kind holding files, cut at where(image, layout)."""
    def make(root):
        image, layout = disk_of(root, files, kind)
        if image:
            cut(image, where(image, layout))
        return image
    return make


def inside_qd0(image, layout):
    qd0 = disk_images.fat_entry(image, layout, q(0))
    return disk_images.cluster_at(layout, qd0[1]) + 112 + 100 * 256 + 50


def fragmented_loops(image, layout, qd0):
    # Its third cluster links back to its first, none of them beside another.
    clusters = disk_images.chain(image, layout, qd0[1])
    disk_images.fat_set(image, layout, clusters[2], clusters[0])


def inside_fragmented_qd0(image, layout):
    # The byte of qd0.dat's 101st record that inside_qd0 cuts at, through its chain.
    qd0 = disk_images.fat_entry(image, layout, q(0))
    at = 112 + 100 * 256 + 50
    clusters = disk_images.chain(image, layout, qd0[1])
    return disk_images.cluster_at(layout, clusters[at // layout["cluster"]]) + at % layout["cluster"]


ZEROS_D88 = disk_images.d88_disk(bytes(1261568), disk_images.FLOPPY_2HD)
QD0_PATH = b"DATA2/QUEST/QD0.DAT: "


HOSTILE += [
    ("FAT: qd0.dat's cluster chain loops", fat_changed(links_back), 1, b"",
     lines(QD0_PATH, b"its cluster chain loops"), 5, PEAK_MIB),
    ("FAT: qd0.dat's chain leaves the FAT (a reserved value)", fat_changed(fat_value(2, 0xFF0)), 1, b"",
     lines(QD0_PATH, b"leaves the FAT: cluster ", b" links to 4080"), 5, PEAK_MIB),
    ("FAT: qd0.dat's chain runs into a free cluster", fat_changed(fat_value(1, 0)), 1, b"",
     lines(QD0_PATH, b"which the FAT marks free"), 5, PEAK_MIB),
    ("FAT: qd0.dat's chain shorter than its size", fat_changed(fat_value(0, 0xFFF)), 1, b"",
     lines(QD0_PATH, b"its cluster chain ends after 1 cluster, short of its size of 2672 bytes"), 5,
     PEAK_MIB),
    ("FAT: qd0.dat's chain longer than its size", fat_changed(entry_size(600)), 1, b"",
     lines(QD0_PATH, b"its cluster chain goes on past its size of 600 bytes"), 5, PEAK_MIB),
    ("FAT: QUEST's chain loops, no entry ending it", fat_changed(quest_without_end), 1, b"",
     lines(b"DATA2/QUEST: the directory's cluster chain loops"), 5, PEAK_MIB),
    ("FAT16: QUEST goes on past 65,536 entries", fat_changed(quest_of_many_entries, kind="mbr"), 1, b"",
     lines(b"DATA2/QUEST: the directory does not end within 65,536 entries"), 5, PEAK_MIB),
    ("D88: its track table puts track 5 outside the file", d88_changed(track_5_outside), 1, b"",
     lines(b"its track table puts track 5 at byte 2147483647, outside the file, which ends at byte "),
     5, PEAK_MIB),
    # Records 1 to 3 and the part of the fourth before the missing sector.
    ("D88: the sector of qd0.dat's fifth record missing", d88_changed(qd0_sector_missing), 1,
     many_out(3) + block(4, b"q3", b"r3"), lines(b"sector C=", b" is missing"), 5, PEAK_MIB),
    ("HDI cut inside a question file", cut_disk("fat16-hdi", BIG, inside_qd0), 1, many_out(100),
     lines(b"the image ends at byte "), 5, PEAK_MIB),
    ("fragmented FAT16: qd0.dat's chain loops", fat_changed(fragmented_loops, kind="fat16-fragmented"), 1, b"",
     lines(QD0_PATH, b"its cluster chain loops"), 5, PEAK_MIB),
    ("fragmented FAT16 cut inside a question file", cut_disk("fat16-fragmented", BIG, inside_fragmented_qd0), 1,
     many_out(100), lines(b"the image ends at byte "), 5, PEAK_MIB),
    ("raw floppy cut inside its FAT", cut_disk("fat12", TEN, lambda image, layout: 600), 1, b"",
     lines(b"the image ends at byte 600, before byte "), 5, PEAK_MIB),
    ("D88 of one disk of zeros", container_of(lambda raw: ZEROS_D88, "zeros.d88"), 1, b"",
     lines(b"holds no FAT volume"), 5, PEAK_MIB),
    ("D88 of two disks of zeros", container_of(lambda raw: ZEROS_D88 * 2, "zeros.d88"), 1, b"",
     lines(b"none of its 2 disks holds a FAT volume"), 5, PEAK_MIB),
    ("NFD r1", container_of(lambda raw: b"T98FDDIMAGE.R1\0".ljust(70000, b"\0"), "disk.nfd"), 1, b"",
     lines(b"is an NFD r1 image, which is not read here"), 5, PEAK_MIB),
]


def names_as_written(program, root):
    # QUEST's entries written here: a first byte 0x05 (a Shift-JIS 0xE5), an
    # upper-case QD0.DAT beside one whose case bits make it qd0.dat (the
    # exact spelling), a long name whose checksum is another entry's before
    # QD2.DAT, a whole long name qd3.dat for ZZZZZZ~1.DAT, and a volume
    # label spelt QD4.DAT, which is no file.
    files = {q(n): qfile(record(b"file %d" % n)) for n in range(6)}
    image, layout = disk_of(root, files)
    if image is None:
        return Skip("mkfs.fat or mcopy is missing")
    first = {n: disk_images.fat_entry(image, layout, q(n))[1:] for n in range(6)}
    entry = disk_images.short_entry
    entries = [entry(b"\x05\x41\x82\xa0    TXT", *first[5]), entry(b"QD0     DAT", *first[5]),
               entry(b"QD0     DAT", *first[0], case=0x18), entry(b"QD1     DAT", *first[1])]
    entries += disk_images.long_entries("xx.dat", b"ZZZZZZ~1DAT") + [entry(b"QD2     DAT", *first[2])]
    entries += disk_images.long_entries("qd3.dat", b"ZZZZZZ~1DAT") + [entry(b"ZZZZZZ~1DAT", *first[3])]
    entries += [entry(b"QD4     DAT", *first[4], attributes=0x08)]
    disk_images.write_directory(image, layout, "DATA2/QUEST", entries)
    want = block(1, b"file 0") + block(2, b"file 1") + block(3, b"file 2") + block(4, b"file 3")
    return check(run(program, image), 0, want, b"")


def several_volumes_without_quest(program, root):
    # Three volumes, none with DATA2; two disks, the second with DATA2 alone.
    problems = []
    for kind, files, what in (("mbr", {"OTHER/README.TXT": b"x"}, b"data2/quest in %s (volume 1 of 3)"),
                              ("d88", {"DATA2/README.TXT": b"x"}, b"quest in %s (volume 2 of 2)/DATA2")):
        image, _ = disk_of(root, files, kind)
        if image is None:
            return Skip("mkfs.fat, mcopy or parted is missing")
        err = b"pavend: no folder " + what % image.encode() + b" (drive Q: is $PAVEND_DRIVE_Q)\n"
        problem = check(run(program, image), 0, b"", err)
        problems.append(problem and kind + ": " + problem)
        shutil.rmtree(os.path.join(root, "drive"))
    return "; ".join(p for p in problems if p) or None


def without_parameters(program, root):
    # A 2HD floppy whose boot sector holds no parameters, as DOS before 2.0
    # wrote them: its size and the FAT's media byte say its format. Raw, in
    # a D88, and in a D88 whose table has 160 tracks, as older writers made.
    raw, _ = floppy(root, TWO)
    if raw is None:
        return Skip("mkfs.fat or mcopy is missing")
    raw = raw[:11] + bytes(51) + raw[62:]
    problems = []
    for name, data in (("raw.hdm", raw), ("disk.d88", disk_images.d88_disk(raw, disk_images.FLOPPY_2HD)),
                       ("short.d88", disk_images.d88_disk(raw, disk_images.FLOPPY_2HD, table_tracks=160))):
        image = os.path.join(root, name)
        with open(image, "wb") as f:
            f.write(data)
        problem = check(run(program, image), 0, ONE_OUT + block(2, b"next file"), b"")
        problems.append(problem and name + ": " + problem)
    return "; ".join(p for p in problems if p) or None


CROSS = {q(0): qfile(*MANY[:40]), q(1): NEXT, "DATA2/QUEST/Long Name.txt": b"beside", "DATA2/Q/QD0.DAT": NEXT}
CROSS_OUT = many_out(40) + block(41, b"next file")


def mcopy_agrees(program, root):
    # What mcopy -i IMAGE@@OFFSET extracts is the files given, and lists as
    # the image does, on every kind whose volume is a run of the image.
    if not shutil.which("mcopy"):
        return Skip("mcopy is missing")
    problems = []
    for kind in disk_images.KINDS:
        image, _ = disk_of(root, CROSS, kind)
        offset = disk_images.volume_at(kind, image) if image else None
        if image is None or offset is None:
            continue
        out = os.path.join(root, "out-" + kind)
        os.makedirs(out)
        subprocess.run(["mcopy", "-s", "-i", "%s@@%d" % (image, offset), "::DATA2", out], check=True,
                       env=disk_images.TOOLS_ENV)
        for path, data in CROSS.items():
            with open(os.path.join(out, path), "rb") as f:
                if f.read() != data:
                    problems.append("%s: mcopy gives other bytes for %s" % (kind, path))
        for drive in (image, out):
            problem = check(run(program, drive), 0, CROSS_OUT, b"")
            problems.append(problem and "%s, %s: %s" % (kind, drive, problem))
        shutil.rmtree(os.path.join(root, "drive"))
    return "; ".join(p for p in problems if p) or None


def floptool_agrees(program, root):
    # floptool (MAME's) turns each container written here back into the raw
    # floppy it was made from: the containers are as MAME reads them. Named
    # to it, as its guess goes wrong on these.
    if not shutil.which("floptool"):
        return Skip("floptool (mame-tools) is missing")
    raw, _ = floppy(root, CROSS)
    if raw is None:
        return Skip("mkfs.fat or mcopy is missing")
    problems = []
    for name, data in (("pc98_fdi", disk_images.anex86_header(**disk_images.FLOPPY_2HD) + raw),
                       ("d88", disk_images.d88_disk(raw, disk_images.FLOPPY_2HD)),
                       ("nfd", disk_images.nfd_r0(raw, disk_images.FLOPPY_2HD))):
        image, back = os.path.join(root, "disk." + name), os.path.join(root, name + ".hdm")
        with open(image, "wb") as f:
            f.write(data)
        done = subprocess.run(["floptool", "flopconvert", name, "pc98", image, back],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        with open(back, "rb") if os.path.exists(back) else io.BytesIO() as f:
            if done.returncode != 0 or f.read() != raw:
                problems.append("%s: floptool gives other bytes (%r)" % (name, done.stdout[-200:]))
        problem = check(run(program, image), 0, CROSS_OUT, b"")
        problems.append(problem and name + ": " + problem)
    return "; ".join(p for p in problems if p) or None


FAULTS += [
    ("FAT: names as their entries spell them", names_as_written),
    ("FAT: a 2HD floppy without parameters in its boot sector", without_parameters),
    ("disk images: several volumes, none holding DATA2\\QUEST", several_volumes_without_quest),
    ("disk images: the files mcopy -i IMAGE@@OFFSET extracts", mcopy_agrees),
    ("disk images: floptool flopconvert gives back the raw floppy", floptool_agrees),
]


HOSTILE_TESTS = [(name, hostile_image(*row)) for name, *row in HOSTILE] + [
    ("an image cut between the index pass and the read pass", changed_between_passes),
    ("a FIFO swapped in for the image", fifo_swapped_in),
    ("ISO cut at 12 places before its files", iso_cut_anywhere_early),
]


# Crowded and damaged archives of the kinds libarchive reads, and the ISO
# and zip shapes beside them: every collection is listed or has its line,
# within a bound of time measured beside one bsdtar pass over the same
# image, and within the memory bound.
from cases import SUFFIXES  # noqa: E402

QUESTIONS = [(q(s), qfile(record(b"file " + s.encode()))) for s in SUFFIXES]
QUESTIONS_OUT = b"".join(block(n + 1, b"file " + s.encode()) for n, s in enumerate(SUFFIXES))
tar_entry = images.tar_entry


def slower(program, known={}):
    """How much slower the build is than a release build: the sanitizers
    make it several times slower, and the timed rows allow for that."""
    if program not in known:
        known[program] = 6 if images.sanitized(program) else 1
    return known[program]


def tar_image(name, pieces, compress="gz"):
    """A make(root): the tar of pieces (a function giving tar entries'
    blocks) and its end, through compress."""
    def make(root):
        return images.write_tar(os.path.join(root, name), itertools.chain(pieces(), [images.tar_end()]),
                                compress)
    return make


def links_then_questions(count, target):
    return lambda: itertools.chain((tar_entry("LINKS/L%06d" % i, kind="link", target=target(i))
                                    for i in range(count)), (tar_entry(*e) for e in QUESTIONS))


def others_then_questions(count, name="OTHER/F%06d.TXT"):
    return lambda: itertools.chain((tar_entry(name % i) for i in range(count)),
                                   (tar_entry(*e) for e in QUESTIONS))


def reversed_behind_fillers(first):
    """The question files in reverse order, each behind 2 MiB of zeros,
    after first (entries) in the question folder."""
    def pieces():
        yield from first()
        for path, data in reversed(QUESTIONS):
            yield tar_entry("FILL/%s.BIN" % path[-5], bytes(2 << 20))
            yield tar_entry(path, data)
    return pieces


def link_to_a_folder_passed_over():
    # Past the bound (8 MiB of names), OTHER/... is passed over; a link at
    # the end leads DATA2 into it: a second pass, which knows the link's names.
    yield tar_entry("OTHER/REAL/QUEST/QD0.DAT", QUESTIONS[0][1])
    yield from (tar_entry("OTHER/" + "n" * 180 + "%06d" % i) for i in range(45000))
    yield tar_entry("DATA2", kind="link", target="OTHER/REAL")


def hard_link_to_a_file_passed_over():
    # The same with a hard link: the second pass keeps the file it names.
    yield tar_entry("OTHER/X.BIN", QUESTIONS[0][1])
    yield from (tar_entry("OTHER/" + "n" * 180 + "%06d" % i) for i in range(45000))
    yield tar_entry(q(0), kind="hard", target="OTHER/X.BIN")
    yield tar_entry(q(1), kind="hard", target=q(0))


def crowded_ways():
    # 80,000 paths of 110 bytes whose every name a way may take: past 8 MiB.
    yield from (tar_entry("/".join("DATA2" if i >> k & 1 else "QUEST" for k in range(17)) + "/QD0.DAT")
                for i in range(80000))


def write_collection(folder, megabytes):
    """Writes a collection into folder, a file at a time; its paths."""
    paths = []
    for path, data in images.collection(megabytes):
        write_files(folder, {path: data})
        paths.append(path)
    return paths


def honest_tar_czf(megabytes):
    """A make(root): tar czf of a collection, its files in reverse order,
    from the folder drive (as_the_folder lists it)."""
    def make(root):
        folder = os.path.join(root, "drive")
        paths = write_collection(folder, megabytes)
        image = os.path.join(root, "disc.tgz")
        subprocess.run(["tar", "czf", image, "-C", folder] + paths[::-1], check=True)
        return image
    return make


def collection_behind_others(root):
    # A 16 MB collection behind 100,000 other files in its folder; its
    # files alone in the folder drive.
    folder = os.path.join(root, "drive")
    paths = write_collection(folder, 16)

    def read(path):
        with open(os.path.join(folder, path), "rb") as f:
            return f.read()
    return tar_image("disc.tgz", lambda: itertools.chain(
        (tar_entry("DATA2/QUEST/F%06d.TXT" % i, b"x") for i in range(100000)),
        (tar_entry(path, read(path)) for path in paths[::-1])))(root)


def as_the_folder():
    """In a row's stdout: the listing of the folder drive that the image
    was made from."""


def zip_made(name, entries, unix=False):
    return lambda root: images.zip_by_hand(os.path.join(root, name), entries(), unix)


def zip_dash_r():
    # As zip -r lays out a folder of 100,000 files: in the folder's order,
    # which is not the listing's.
    order = [("DATA2/QUEST/F%06d.TXT" % i, b"") for i in range(100000)] + QUESTIONS
    random.Random(7).shuffle(order)
    return [("DATA2/", b""), ("DATA2/QUEST/", b"")] + order


def qd0_extent_shared(found):
    _, extent, size = found[QD0_RECORD]
    return ([images.iso_directory_record(b"F%06d.;1" % n, extent, size) for n in range(131100)]
            + [own(found, QD0_RECORD), own(found, QD1_RECORD)])


def pax_header(attributes):
    return images.tar_header(b"PaxHeader/QD0.DAT", len(attributes), b"x") + images.padded(attributes)


def damaged_header():
    header = bytearray(tar_entry("FILLER.BIN", b"f" * 600))
    header[148:156] = b"0000000\0"
    return bytes(header)



# name, make(root) -> image, status, stdout (or as_the_folder), check
# of stderr, bsdtar's options for the pass timed beside it (None: none), how
# many times its time at most, seconds at most, peak MiB
CROWDED = [
    ("tar.gz: 140,000 links, then the question files",
     tar_image("links.tgz", links_then_questions(140000, lambda i: "../T%06d" % i)), 0, QUESTIONS_OUT,
     no_lines, "-tf", 3, 30, PEAK_MIB),
    ("tar.gz: 2,100 links of 4,000-byte targets, then the question files",
     tar_image("targets.tgz", links_then_questions(2100, lambda i: ("x%06d/" % i) * 500)), 0, QUESTIONS_OUT,
     no_lines, "-tf", 3, 30, PEAK_MIB),
    ("tar.gz: 200,000 other files, then the question files",
     tar_image("others.tgz", others_then_questions(200000)), 0, QUESTIONS_OUT, no_lines, "-tf", 3, 30,
     PEAK_MIB),
    ("tar.gz: 70,000 names of 200 bytes, then the question files",
     tar_image("long.tgz", others_then_questions(70000, "OTHER/" + "n" * 180 + "%06d.TXT")), 0,
     QUESTIONS_OUT, no_lines, "-tf", 3, 30, PEAK_MIB),
    ("tar.bz2: reversed behind fillers, a 32 MiB file first in the folder",
     tar_image("big.tbz", reversed_behind_fillers(
         lambda: [tar_entry("DATA2/QUEST/BIG.BIN", bytes(32 << 20))]), "bz2"),
     0, QUESTIONS_OUT, no_lines, "-xOf", 3, 30, PEAK_MIB),
    ("tar.bz2: reversed behind fillers, 4,096 one-byte files first in the folder",
     tar_image("small.tbz", reversed_behind_fillers(
         lambda: (tar_entry("DATA2/QUEST/F%04d" % i, b"x") for i in range(4096))), "bz2"),
     0, QUESTIONS_OUT, no_lines, "-xOf", 3, 30, PEAK_MIB),
    ("tar czf of a 64 MB collection, its files in reverse order", honest_tar_czf(64), 0, as_the_folder,
     no_lines, "-xOf", 1.5, 30, PEAK_MIB),
    ("tar.gz: a 16 MB collection behind 100,000 other files in its folder", collection_behind_others, 0,
     as_the_folder, no_lines, "-xOf", 1.5, 30, PEAK_MIB),
    ("tar.gz: past the bound, a link into a folder passed over: a second pass",
     tar_image("passed.tgz", link_to_a_folder_passed_over), 0, block(1, b"file 0"), no_lines, "-tf", 3, 30,
     PEAK_MIB),
    ("tar: past the bound, a hard link to a file passed over: a second pass",
     tar_image("hard.tar", hard_link_to_a_file_passed_over, None), 0,
     block(1, b"file 0") + block(2, b"file 0"), no_lines, "-tf", 3, 30, PEAK_MIB),
    ("tar.gz: 80,000 paths on the ways to the question files", tar_image("ways.tgz", crowded_ways), 1, b"",
     lines(b"too crowded"), None, 0, 30, PEAK_MIB),
    ("zip: 200,000 other names, then the question files",
     zip_made("others.zip", lambda: [("OTHER/F%06d.TXT" % i, b"") for i in range(200000)] + QUESTIONS), 0,
     QUESTIONS_OUT, no_lines, "-tf", 3, 30, PEAK_MIB),
    ("zip as zip -r makes it: 100,000 entries in the folder's order", zip_made("r.zip", zip_dash_r, True), 0,
     QUESTIONS_OUT, no_lines, "-tf", 2, 30, PEAK_MIB),
    ("ISO: 131,100 records sharing QD0.DAT's extent, then QD0.DAT", iso_quest_of(qd0_extent_shared), 0,
     ONE_OUT + block(2, b"next file"), no_lines, None, 0, 10, PEAK_MIB),
    ("zip: 3 GiB of zeros in 3 MB, in an entry that declares 1 MiB: stopped there",
     lambda root: zip_bomb(root, 3 << 30), 1, block(1, b"next file"),
     lines(b"DATA2/QUEST/QD0.DAT: inflates past its declared size"), None, 0, 1.5, PEAK_MIB),
]


def listing_of(program, image, seconds):
    """As run_measured, with stdout kept in a file: (status, stdout's file,
    stderr, seconds, peak MiB). A large listing is never held here, as what
    this process holds counts in the peak of every child after it."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("PAVEND_DRIVE_")}
    env["PAVEND_DRIVE_Q"] = image
    out = tempfile.TemporaryFile()
    with tempfile.TemporaryFile() as err:
        start = time.monotonic()
        child = subprocess.Popen([program], env=env, stdout=out, stderr=err, stdin=subprocess.DEVNULL)
        timer = threading.Timer(seconds, child.kill)
        timer.start()
        _, status, usage = os.wait4(child.pid, 0)
        timer.cancel()
        taken = time.monotonic() - start
        err.seek(0)
        return os.waitstatus_to_exitcode(status), out, err.read(), taken, usage.ru_maxrss / 1024


def same_files(got, want):
    """None when the files hold the same bytes, else what differs."""
    got.seek(0)
    want.seek(0)
    for offset in itertools.count(0, 1 << 20):
        a, b = got.read(1 << 20), want.read(1 << 20)
        if a != b:
            return compare("stdout", a, b) + " (in the MiB at %d)" % offset
        if not a:
            return None


def crowded_row(make, status, out, err, anchor, times, seconds, peak):
    def test(program, root):
        image = make(root)
        if image is None:
            return Skip("a tool to make the image is missing")
        scale = slower(program)
        got_status, got_out, got_err, taken, got_peak = listing_of(program, image, seconds * scale)
        problems = []
        if taken >= seconds * scale:
            problems.append("still running after %g s" % (seconds * scale))
        if got_status != status:
            problems.append("status %d, want %d" % (got_status, status))
        if out is as_the_folder:
            want = listing_of(program, os.path.join(root, "drive"), 60 * scale)[1]
        else:
            want = tempfile.TemporaryFile()
            want.write(out)
        with got_out, want:
            problems.append(same_files(got_out, want))
        problems.append(err(image, got_err))
        if anchor and shutil.which("bsdtar"):
            # Side by side with one pass of bsdtar, the best of each of up to
            # five runs (the tests run two at a time): more only while the
            # bound is not kept well.
            ours, theirs = taken, None
            for _ in range(5):
                start = time.monotonic()
                subprocess.run(["bsdtar", anchor, image], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, check=False)
                theirs = min(theirs or 1e9, time.monotonic() - start)
                if ours <= 0.8 * times * scale * theirs:
                    break
                _, listing, _, taken, again = listing_of(program, image, seconds * scale)
                listing.close()
                ours, got_peak = min(ours, taken), max(got_peak, again)
            if ours > times * scale * theirs + 0.05:
                problems.append("%.3f s, bsdtar %s %.3f s" % (ours, anchor, theirs))
        if got_peak > peak:
            problems.append("peak memory %.0f MiB, bound %d" % (got_peak, peak))
        return "; ".join(p for p in problems if p) or None
    return test


def link_chains(program, root):
    # Chains of 9, 12 and 39 links to qd0.dat list it, as unpacking on Linux
    # leaves them; one of 41 is given up with a line. In a tar, a tar.gz, a
    # zip and Rock Ridge.
    if not shutil.which("bsdtar"):
        return Skip("bsdtar is missing")
    links = {}
    for n, length in ((1, 9), (2, 12), (3, 39), (4, 41)):
        names = ["QD%d.DAT" % n] + ["L%d_%02d" % (n, i) for i in range(1, length)] + ["QD0.DAT"]
        links.update(("DATA2/QUEST/" + name, names[i + 1]) for i, name in enumerate(names[:-1]))
    folder = os.path.join(root, "drive")
    write_files(folder, {q(0): qfile(record(b"zero"))}, links)
    out = b"".join(block(n, b"zero") for n in range(1, 5))
    problems = []
    for kind, options in (("tar", ["--format", "ustar"]), ("tgz", ["-z", "--format", "ustar"]),
                          ("zip", ["--format", "zip"]), ("iso", None)):
        image = os.path.join(root, "chains." + kind)
        if options is None:
            subprocess.run(["genisoimage", "-quiet", "-R", "-o", image, folder], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        else:
            subprocess.run(["bsdtar", "-cf", image] + options + ["-C", folder, "DATA2"], check=True)
        err = b"pavend: %s: DATA2/QUEST/L4_40: %s\n" % (image.encode(), os.strerror(errno.ELOOP).encode())
        problem = check(run(program, image), 1, out, err)
        problems.append(problem and kind + ": " + problem)
    return "; ".join(p for p in problems if p) or None


def hard_link_to_a_symlink(program, root):
    # QD9.DAT a file, QD0.DAT a link to it, QD1.DAT a hard link to QD0.DAT:
    # QD1.DAT lists QD9.DAT's bytes, as unpacking on Linux leaves it.
    def entries():
        return [tar_entry(q(9), qfile(record(b"nine"))), tar_entry(q(0), kind="link", target="QD9.DAT"),
                tar_entry(q(1), kind="hard", target=q(0))]
    problems = []
    for compress in (None, "gz"):
        image = tar_image("linked.tar" + (".gz" if compress else ""), entries, compress)(root)
        out = block(1, b"nine") + block(2, b"nine") + block(3, b"nine")
        problem = check(run(program, image), 0, out, b"")
        problems.append(problem and (compress or "tar") + ": " + problem)
    return "; ".join(p for p in problems if p) or None


# libarchive's warnings and the entries it passes over: the listing goes on,
# the line in bsdtar's words, status 1; from a tar, and a tar.gz whose files
# are kept as its first pass reads them.
TWO_ENTRIES = [(q(0), qfile(record(b"zero"))), (q(1), qfile(record(b"one")))]
WARNED = [
    ("a malformed pax attribute on qd0.dat's header",
     lambda: [pax_header(b"30 SCHILY.xattr.\xff\xfe=abc\n")] + [tar_entry(*e) for e in TWO_ENTRIES],
     b"DATA2/QUEST/QD0.DAT: Ignoring malformed pax extended attribute"),
    ("a header whose checksum fails, before the question files",
     lambda: [tar_entry("A", b"a"), damaged_header()] + [tar_entry(*e) for e in TWO_ENTRIES],
     b"Damaged tar archive"),
]


def warned(entries, words):
    def test(program, root):
        problems = []
        for compress in (None, "gz"):
            image = tar_image("warned.tar" + (".gz" if compress else ""), entries, compress)(root)
            problem = check(run(program, image), 1, block(1, b"zero") + block(2, b"one"),
                            b"pavend: %s: %s\n" % (image.encode(), words))
            problems.append(problem and (compress or "tar") + ": " + problem)
        return "; ".join(p for p in problems if p) or None
    return test


def read_from_headers(program, root):
    # The question files are links to files of long names outside the
    # question folder, which the cache does not keep, all in reverse order:
    # each is read from its own headers on (pax, GNU long names, newc), in
    # the plain archive and inflated from a point kept before them.
    if not shutil.which("bsdtar"):
        return Skip("bsdtar is missing")
    files, links = {}, {}
    for s in SUFFIXES:
        target = "OTHER/" + "x" * 120 + "/" + "y" * 90 + "/F%s.BIN" % s
        files[target] = qfile(record(b"file " + s.encode())) + bytes(300000)
        links[q(s)] = "../../" + target
    folder = os.path.join(root, "drive")
    write_files(folder, files, links)
    order = [q(s) for s in reversed(SUFFIXES)] + sorted(files, reverse=True)
    problems = []
    for form in ("pax", "gnutar", "newc"):
        for compress in ([], ["-z"]):
            image = os.path.join(root, form + ".gz" * len(compress))
            subprocess.run(["bsdtar", "-cf", image, "--format", form] + compress + ["-C", folder] + order,
                           check=True)
            problem = check(run(program, image), 0, QUESTIONS_OUT, b"")
            problems.append(problem and os.path.basename(image) + ": " + problem)
    return "; ".join(p for p in problems if p) or None


def cabs_with_an_empty_file(program, root):
    # gcab's cabs of four question files, one of them empty, in several
    # orders and sizes: each listed whole, status 0, as a whole bsdtar -x
    # reads them.
    if images.missing_tool("cab"):
        return Skip("gcab is missing")
    problems = []
    for seed in range(12):
        rng = random.Random(seed)
        names = rng.sample(SUFFIXES, 4)
        files = {q(s): b"" if i == 0 else qfile(*[record(b"%s %d" % (s.encode(), j),
                                                          b"a%d" % rng.randrange(99))
                                                   for j in range(rng.choice((1, 9, 130)))])
                 for i, s in enumerate(names)}
        folder = os.path.join(root, "drive%d" % seed)
        write_files(folder, files)
        image = os.path.join(root, "disc%d.cab" % seed)
        subprocess.run(["gcab", "-c", "-z", image] + rng.sample(list(files), 4), cwd=folder, check=True,
                       stdout=subprocess.DEVNULL)
        problem = check(run(program, image), 0, run(program, folder).stdout, b"")
        problems.append(problem and "cab %d: %s" % (seed, problem))
    return "; ".join(p for p in problems if p) or None


CROWDED_TESTS = [(name, crowded_row(*row)) for name, *row in CROWDED] + [
    ("links: chains of 9, 12, 39 and 41", link_chains),
    ("a hard link to a link to a file", hard_link_to_a_symlink),
    ("cab: an empty question file among others", cabs_with_an_empty_file),
    ("tar and cpio: each file read from its own headers", read_from_headers),
] + [("libarchive: " + name, warned(entries, words)) for name, entries, words in WARNED]


def without_images(program):
    """A build without libarchive: one line for the whole run, status 1."""
    with tempfile.TemporaryDirectory() as root:
        image = file_of_zeros(os.path.join(root, "disc\n.iso"), 4096)
        want = (b"pavend: %s/disc?.iso: this build reads no disc images or archives "
                b"(built without libarchive)\n" % root.encode())
        problem = check(run(program, image), 1, b"", want)
    print("FAIL: an image named: %s" % problem if problem else "an image named: one line, status 1")
    return 1 if problem else 0


def main():
    if sys.argv[1] == "--without-images":
        return without_images(os.path.abspath(sys.argv[2]))
    program = os.path.abspath(sys.argv[1])
    if images.missing_tool("iso"):
        return tool_missing("genisoimage is missing: no ISO images")
    return run_tests(program, FAULTS + HOSTILE_TESTS + CROWDED_TESTS)


if __name__ == "__main__":
    sys.exit(main())

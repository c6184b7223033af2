# SPDX-License-Identifier: ISC
"""Drives that are disc images or archives, where they differ from folders:
damaged and foreign files, names that differ only in case, entries that are
no regular files, encrypted entries, a question file that breaks part way.
The listing cases themselves run through images in run_host.py --image."""

import errno
import io
import os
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
    if ours > 2 * bsdtar + 0.05:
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


def zip_bomb(root):
    # 512 MiB of zeros in half a megabyte, in an entry that declares 1 MiB.
    stream = images.deflate_bomb(512 << 20)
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
     1, block(1, b"next file"), lines(b"DATA2/QUEST/QD0.DAT: ", b"local header"), 5, PEAK_MIB),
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
        got_status, got_out, got_err, taken, got_peak = run_measured(program, image, seconds)
        problems = []
        if taken >= seconds:
            problems.append("still running after %d s" % seconds)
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


HOSTILE_TESTS = [(name, hostile_image(*row)) for name, *row in HOSTILE] + [
    ("an image cut between the index pass and the read pass", changed_between_passes),
    ("a FIFO swapped in for the image", fifo_swapped_in),
    ("ISO cut at 12 places before its files", iso_cut_anywhere_early),
]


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
    return run_tests(program, FAULTS + HOSTILE_TESTS)


if __name__ == "__main__":
    sys.exit(main())

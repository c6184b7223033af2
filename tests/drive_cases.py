# SPDX-License-Identifier: ISC
"""The table of drive cases: what one set of entries names on every kind of
drive, each body given the same entries in its own form, with the same
listing, status and error line expected of each.

A row's entries are (path, what) in the order an archive holds them: what is
the bytes of a file, ("link", target) for a symbolic link, or ("hard", path)
for a hard link.  Bodies: folder (on the host's disk), zip (stored, links as
zip -y stores them), tar, rockridge (genisoimage -R of a folder of the
entries).  A row takes the bodies that can hold its entries, or those it
names.  err is the exact standard error, "@" standing for the drive (the
folder or the image), or None for nothing.

    build(row, kind, root) -> the folder or image that stands for drive Q
"""

import io
import os
import shutil
import subprocess
import tarfile
import zipfile

from cases import block, qfile, record, q

BODIES = ("folder", "zip", "tar", "rockridge")
IMAGES = ("zip", "tar", "rockridge")
A = qfile(record(b"file A"))
B = qfile(record(b"file B"))
A_OUT = block(1, b"file A")
LOOP_LINE = b"pavend: @: DATA2/QUEST/%s: Too many levels of symbolic links\n"
# What the host adds to a line that says where it looked.
ORIGIN = b" (drive Q: is $PAVEND_DRIVE_Q)\n"


def row(name, entries, out, status=0, err=None, bodies=BODIES):
    return dict(name=name, entries=entries, out=out, status=status, err=err, bodies=bodies)


def chain(length, end):
    """length links L1 -> L2 -> ... -> end, the first of them QD0.DAT."""
    names = ["QD0.DAT"] + ["L%d" % i for i in range(1, length)]
    return [(q_path(names[i]), ("link", names[i + 1] if i + 1 < length else end))
            for i in range(length)]


def q_path(name):
    return "DATA2/QUEST/" + name


ROWS = [
    row("exact spelling wins", [(q_path("QD0.DAT"), B), (q_path("qd0.dat"), A)], A_OUT,
        bodies=("folder", "zip", "tar", "rockridge")),
    # Without the exact or the all-upper spelling: the first by bytes.
    row("first spelling by bytes among case variants",
        [(q_path("qD0.DAT"), B), (q_path("QD0.DAt"), A)], A_OUT),
    row("the last of two entries of one name wins", [(q(0), B), (q(0), A)], A_OUT,
        bodies=("zip", "tar")),
    row("a relative link", [(q(0), A), (q_path("QD1.DAT"), ("link", "QD0.DAT"))],
        A_OUT + block(2, b"file A")),
    row("a link up and down again",
        [(q(0), A), (q_path("QD1.DAT"), ("link", "../QUEST/./QD0.DAT"))],
        A_OUT + block(2, b"file A")),
    row("a link to a folder on the way",
        [("REAL/QUEST/QD0.DAT", A), ("DATA2", ("link", "REAL"))], A_OUT),
    row("an absolute link names nothing",
        [("QD1.DAT", B), (q(0), ("link", "/QD1.DAT")), (q(2), A)], A_OUT, bodies=IMAGES),
    row("a link that climbs out names nothing",
        [("QD1.DAT", B), (q(0), ("link", "../../../QD1.DAT")), (q(2), A)], A_OUT,
        bodies=IMAGES),
    row("a chain of 9 links", chain(9, "QD9.DAT") + [(q(9), A)],
        A_OUT + block(2, b"file A")),
    row("a chain of 40 links, as deep as Linux follows", chain(40, "QD9.DAT") + [(q(9), A)],
        A_OUT + block(2, b"file A"), bodies=IMAGES),
    row("a chain of 41 links is given up with a line", chain(41, "QD9.DAT") + [(q(9), A)],
        block(1, b"file A"), status=1, err=LOOP_LINE % b"L40", bodies=IMAGES),
    row("a loop of links is given up with a line",
        [(q(2), ("link", "QD3.DAT")), (q(3), ("link", "QD2.DAT")), (q(0), A)],
        A_OUT, status=1, err=LOOP_LINE % b"QD2.DAT" + LOOP_LINE % b"QD3.DAT", bodies=IMAGES),
    # A zip of the disc's folder, or a variable one level too high.
    row("the collection one level down is named",
        [("OTHER/README", b"x"), ("DISC/DATA2/QUEST/QD0.DAT", A), ("ZZZ/DATA2/QUEST/QD1.DAT", B)],
        b"", err=b"pavend: no folder data2/quest in @, but @/DISC holds one" + ORIGIN),
    row("a hard link to a symbolic link",
        [(q(9), A), (q(0), ("link", "QD9.DAT")), (q(1), ("hard", q(0)))],
        A_OUT + block(2, b"file A") + block(3, b"file A"), bodies=("tar",)),
]


def write_folder(entries, folder):
    for path, what in entries:
        full = os.path.join(folder, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        if isinstance(what, bytes):
            with open(full, "wb") as f:
                f.write(what)
        elif what[0] == "link":
            os.symlink(what[1], full)
        else:
            os.link(os.path.join(folder, what[1]), full, follow_symlinks=False)
    os.makedirs(folder, exist_ok=True)


def write_zip(entries, image):
    with zipfile.ZipFile(image, "w", zipfile.ZIP_STORED) as z:
        for path, what in entries:
            info = zipfile.ZipInfo(path, (2000, 1, 1, 0, 0, 0))
            if isinstance(what, bytes):
                info.external_attr = 0o100644 << 16
                data = what
            else:
                info.external_attr = 0o120777 << 16
                data = what[1].encode()
            info.create_system = 3
            with_warnings_off(lambda: z.writestr(info, data))


def with_warnings_off(call):
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")   # a second entry of one name
        call()


def write_tar(entries, image):
    with tarfile.open(image, "w") as t:
        for path, what in entries:
            info = tarfile.TarInfo(path)
            if isinstance(what, bytes):
                info.size = len(what)
                t.addfile(info, io.BytesIO(what))
                continue
            info.type = tarfile.SYMTYPE if what[0] == "link" else tarfile.LNKTYPE
            info.linkname = what[1]
            t.addfile(info)


def build(row, kind, root):
    folder = os.path.join(root, "drive")
    if kind == "folder":
        write_folder(row["entries"], folder)
        return folder
    image = os.path.join(root, "drive." + kind)
    if kind == "zip":
        write_zip(row["entries"], image)
    elif kind == "tar":
        write_tar(row["entries"], image)
    else:
        write_folder(row["entries"], folder)
        subprocess.run(["genisoimage", "-quiet", "-R", "-o", image, folder], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(folder)
    return image


def missing_tool(kind):
    if kind == "rockridge" and not shutil.which("genisoimage"):
        return "genisoimage"
    return None


def check(row, done, drive, host=True):
    """What is wrong with a finished run of row on drive, or None; the host
    adds where its drive came from to the nothing-found line, others not."""
    from collection import compare
    err = row["err"] or b""
    if not host:
        err = err.replace(ORIGIN, b"\n")
    err = err.replace(b"@", drive.encode())
    problems = []
    if done.returncode != row["status"]:
        problems.append("status %d, want %d" % (done.returncode, row["status"]))
    problems.append(compare("stdout", done.stdout, row["out"]))
    problems.append(compare("stderr", done.stderr, err))
    return "; ".join(p for p in problems if p) or None

# SPDX-License-Identifier: ISC
"""Times pavend on a collection in a disc image or an archive against the same
files in a folder.

usage: python3 bench/bench_archive.py build/pavend [megabytes [iso]]
       python3 bench/bench_archive.py build/pavend --hostile
       python3 bench/bench_archive.py build/pavend --crowded

The collection of bench.py (about 64 MB) is packed into a plain ISO 9660
image (genisoimage, level 1 upper-case names with ;1), a zip with the files
stored and one deflated (Python's zipfile), and a tar; each image and the
folder are evicted from the page cache and read back once, then each image is
listed to /dev/null in pairs of runs with the folder, and the rows show the
medians and the spread of the pairs' ratios. Peak memory needs GNU time at
/usr/bin/time.

With --hostile, the images that once cost time or memory beyond reason, each
beside its anchor: decoders that ask for much memory (an xz block declaring a
1.5 GiB dictionary over 1 GiB of zeros, zstd --long=27 and 7z at level 9 over
160 MiB of varied bytes), a zip of 100,000 names in the question folder
against one bsdtar -tf, and a tar.bz2 of the 21 files in reverse order behind
48 MiB fillers against one bsdtar -xOf.  Each row shows the time, peak memory
and status of pavend.

With --crowded, the crowded archives of the image tests (tests/run_images.py,
CROWDED), each beside the bsdtar pass its row is timed against, and beyond
them the shapes too large for the tests: tar czf of a 1 GiB collection in
reverse order, and a 116 MB zip of 200,000 other names before the question
files.  Times are the best of three runs.
"""

import io
import os
import random
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench import GNU_TIME, make_collection, paired, peak_kib, read_back, timed  # noqa: E402

RUNS = 21


def pack(folder, paths, into, iso_only=False):
    images = {}
    if shutil.which("genisoimage"):
        images["plain ISO"] = os.path.join(into, "disc.iso")
        subprocess.run(["genisoimage", "-quiet", "-o", images["plain ISO"], folder], check=True)
    if iso_only:
        return images
    for name, method in [("zip, stored", zipfile.ZIP_STORED), ("zip, deflated", zipfile.ZIP_DEFLATED)]:
        images[name] = os.path.join(into, name.replace(", ", "-") + ".zip")
        with zipfile.ZipFile(images[name], "w", method) as z:
            for path in paths:
                z.write(path, os.path.relpath(path, folder))
    images["tar"] = os.path.join(into, "disc.tar")
    with tarfile.open(images["tar"], "w") as t:
        t.add(os.path.join(folder, "data2"), "data2")
    return images


SUFFIXES = "0123456789NOPQRSTUVWX"


def question_file(text):
    return b"\0" * 112 + text.ljust(256, b"\0")


def xz_bomb(top):
    """1 GiB of zeros in a tar.xz whose block declares a 1.5 GiB dictionary."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
    import images
    path = os.path.join(top, "bomb.tar")
    with open(path, "wb") as f:
        with tarfile.open(fileobj=f, mode="w") as t:
            for s in SUFFIXES[:2]:
                data = question_file(b"file " + s.encode())
                info = tarfile.TarInfo("DATA2/QUEST/QD%s.DAT" % s)
                info.size = len(data)
                t.addfile(info, io.BytesIO(data))
            info = tarfile.TarInfo("FILL.BIN")
            info.size = 1 << 30
            t.addfile(info, io.BufferedReader(ZeroReader(info.size)))
    subprocess.run(["xz", "-0", "-T1", path], check=True)
    return images.xz_dictionary(path + ".xz", 37)


class ZeroReader(io.RawIOBase):
    def __init__(self, size):
        self.left = size

    def readable(self):
        return True

    def readinto(self, buffer):
        n = min(len(buffer), self.left)
        buffer[:n] = bytes(n)
        self.left -= n
        return n


def varied(top, name, command):
    """160 MiB of bytes a decoder must keep a long window for, packed by command."""
    folder = os.path.join(top, name + ".d")
    make_collection(folder, 160 * 1024 * 1024 // 256)
    path = os.path.join(top, name)
    command(folder, path)
    return path


def crowded_zip(top):
    path = os.path.join(top, "crowded.zip")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for i in range(100000):
            z.writestr("DATA2/QUEST/F%06d.TXT" % i, b"")
        for s in SUFFIXES:
            z.writestr("DATA2/QUEST/QD%s.DAT" % s, question_file(b"file " + s.encode()))
    return path


def reversed_bzip2(top):
    path = os.path.join(top, "reversed.tar.bz2")
    with tarfile.open(path, "w:bz2") as t:
        for s in reversed(SUFFIXES):
            info = tarfile.TarInfo("FILL/%s.BIN" % s)
            info.size = 48 << 20
            t.addfile(info, io.BufferedReader(ZeroReader(info.size)))
            data = question_file(b"file " + s.encode())
            info = tarfile.TarInfo("DATA2/QUEST/QD%s.DAT" % s)
            info.size = len(data)
            t.addfile(info, io.BytesIO(data))
    return path


def measured(argv, env):
    """(seconds, peak MiB, status) of argv, through GNU time."""
    start = time.perf_counter()
    done = subprocess.run([GNU_TIME, "-f", "%M"] + argv, env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    return (time.perf_counter() - start, int(done.stderr.split()[-1]) / 1024,
            done.returncode)


def hostile(program):
    rows = [
        ("tar.xz, 1.5 GiB dictionary", xz_bomb, None),
        ("tar.zst, --long=27", lambda top: varied(top, "long.tar.zst", lambda f, p: subprocess.run(
            "tar -C %s -cf - . | zstd -q -T1 --long=27 -o %s" % (f, p), shell=True, check=True)),
         None),
        ("7z, level 9", lambda top: varied(top, "level9.7z", lambda f, p: subprocess.run(
            ["bsdtar", "--format", "7zip", "--options", "7zip:compression-level=9", "-cf", p,
             "-C", f, "."], check=True)), None),
        ("zip, 100,000 names", crowded_zip, ["bsdtar", "-tf"]),
        ("tar.bz2, reversed", reversed_bzip2, ["bsdtar", "-xOf"]),
    ]
    for name, make, anchor in rows:
        with tempfile.TemporaryDirectory() as top:
            image = make(top)
            read_back([image])
            env = dict(os.environ, PAVEND_DRIVE_Q=image)
            seconds, peak, status = measured([program], env)
            line = "%-28s %7.2f s, peak memory %7.1f MiB, status %d" % (name + ":", seconds, peak,
                                                                        status)
            if anchor:
                base = measured(anchor + [image], env)[0]
                line += "; %s %.2f s: %.2fx" % (" ".join(anchor), base, seconds / base)
            print(line)


def best_measured(argv, env):
    """(best seconds, peak MiB, status) of three runs of argv."""
    runs = [measured(argv, env) for _ in range(3)]
    return min(r[0] for r in runs), max(r[1] for r in runs), runs[-1][2]


def large_tar_czf(top):
    folder = os.path.join(top, "drive")
    paths, _ = make_collection(folder, (1 << 30) // 256, names=("DATA2", "QUEST", "QD%s.DAT"))
    image = os.path.join(top, "large.tgz")
    subprocess.run(["tar", "czf", image, "-C", folder]
                   + [os.path.relpath(p, folder) for p in reversed(paths)], check=True)
    return image


def large_zip(top):
    import images
    path = os.path.join(top, "large.zip")
    filler = bytes(random.Random(1).randrange(256) for _ in range(520))
    entries = [("OTHER/F%06d.TXT" % i, filler) for i in range(200000)]
    entries += [("DATA2/QUEST/QD%s.DAT" % s, question_file(b"file " + s.encode())) for s in SUFFIXES]
    return images.zip_by_hand(path, entries)


def crowded(program):
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
    import run_images
    rows = [(name, make, anchor) for name, make, _, _, _, anchor, *_ in run_images.CROWDED if anchor]
    rows += [("tar czf of a 1 GiB collection, its files in reverse order", large_tar_czf, "-xOf"),
             ("zip of 116 MB: 200,000 other names, then the question files", large_zip, "-tf")]
    for name, make, anchor in rows:
        with tempfile.TemporaryDirectory() as top:
            image = make(top)
            env = dict(os.environ, PAVEND_DRIVE_Q=image)
            seconds, peak, status = best_measured([program], env)
            base, base_peak, _ = best_measured(["bsdtar", anchor, image], env)
            print("%-75s %7.3f s, %6.1f MiB, status %d; bsdtar %s %7.3f s, %5.1f MiB: %.2fx"
                  % (name + ":", seconds, peak, status, anchor, base, base_peak, seconds / base))


def main():
    program = os.path.abspath(sys.argv[1])
    if sys.argv[2:3] == ["--hostile"]:
        return hostile(program)
    if sys.argv[2:3] == ["--crowded"]:
        return crowded(program)
    megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 64
    with tempfile.TemporaryDirectory() as top:
        folder = os.path.join(top, "drive")
        paths, records = make_collection(folder, megabytes * 1024 * 1024 // 256)
        images = pack(folder, paths, top, sys.argv[3:4] == ["iso"])
        rows_against_folder(program, folder, paths, records, images)


def rows_against_folder(program, folder, paths, records, images):
    """Prints a row for each of images (its name: its path), listed to
    /dev/null in RUNS pairs of runs with the folder's files (paths, records
    records), and their peak memory."""
    # Each image and the folder's files evicted and read back once, so
    # that the rows time the reader, not how a writer left the page cache:
    # cat read genisoimage's own image, written in small pieces, 2.3x
    # slower than after it was read back.
    read_back(list(images.values()) + paths)
    from_folder = dict(os.environ, PAVEND_DRIVE_Q=folder)
    print("collection: %d records, %.1f MB in %d files; each image and the folder evicted "
          "from the page cache and read back once" % (records, records * 256 / 1e6, len(paths)))
    print("folder:        peak memory %.2f MiB" % (peak_kib([program], from_folder) / 1024))
    for name, image in images.items():
        env = dict(os.environ, PAVEND_DRIVE_Q=image)
        got, base, ratio, low, high = paired(
            lambda: timed([program], env, "null"),
            lambda: timed([program], from_folder, "null"), RUNS)
        print("%-14s %7.1f ms, folder %5.1f ms: %.2fx (%.2f to %.2f), peak memory %.2f MiB"
              % (name + ":", got * 1e3, base * 1e3, ratio, low, high,
                 peak_kib([program], env) / 1024))


if __name__ == "__main__":
    main()

# SPDX-License-Identifier: ISC
"""Times pavend on a collection in a disc image or an archive against the same
files in a folder.

usage: python3 bench/bench_archive.py build/pavend [megabytes]

The collection of bench.py (about 64 MB) is packed into a plain ISO 9660
image (genisoimage, level 1 upper-case names with ;1), a zip with the files
stored and one deflated (Python's zipfile), and a tar; each is listed to
/dev/null in pairs of runs with the folder, and the rows show the medians and
the spread of the pairs' ratios. Peak memory needs GNU time at /usr/bin/time.
"""

import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench import make_collection, paired, peak_kib, timed  # noqa: E402

RUNS = 21


def pack(folder, paths, into):
    images = {}
    if shutil.which("genisoimage"):
        images["plain ISO"] = os.path.join(into, "disc.iso")
        subprocess.run(["genisoimage", "-quiet", "-o", images["plain ISO"], folder], check=True)
    for name, method in [("zip, stored", zipfile.ZIP_STORED), ("zip, deflated", zipfile.ZIP_DEFLATED)]:
        images[name] = os.path.join(into, name.replace(", ", "-") + ".zip")
        with zipfile.ZipFile(images[name], "w", method) as z:
            for path in paths:
                z.write(path, os.path.relpath(path, folder))
    images["tar"] = os.path.join(into, "disc.tar")
    with tarfile.open(images["tar"], "w") as t:
        t.add(os.path.join(folder, "data2"), "data2")
    return images


def main():
    program = os.path.abspath(sys.argv[1])
    megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 64
    with tempfile.TemporaryDirectory() as top:
        folder = os.path.join(top, "drive")
        paths, records = make_collection(folder, megabytes * 1024 * 1024 // 256)
        images = pack(folder, paths, top)
        from_folder = dict(os.environ, PAVEND_DRIVE_Q=folder)
        print("collection: %d records, %.1f MB in %d files" % (records, records * 256 / 1e6,
                                                               len(paths)))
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

# SPDX-License-Identifier: ISC
"""Times pavend on a collection in a PC-98 or PC hard disk image against the
same files in a folder.

usage: python3 bench/bench_disk.py build/pavend [megabytes]

The collection of bench.py (about 64 MB) is copied by mtools onto a FAT16
volume: of an HDI disk with parted's pc98 label, and of a raw disk with an
MBR (tests/disk_images.py's kinds fat16-hdi and mbr, made large enough).
Each and the folder are evicted from the page cache and read back once,
then each is listed to /dev/null in pairs of runs with the folder
(bench_archive.py's rows); the rows show
the medians and the spread of the pairs' ratios, and peak memory (GNU time
at /usr/bin/time). The goal is 1.3x the folder's time.
"""

import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from bench import make_collection  # noqa: E402
from bench_archive import rows_against_folder  # noqa: E402
import disk_images  # noqa: E402

def fat16_disks(folder, megabytes, top):
    """The HDI and the MBR disk of folder's files, each of a FAT16 volume
    of about twice the collection."""
    size = max(64, 2 * megabytes) << 20
    hdi = os.path.join(top, "disk.hdi")
    with tempfile.TemporaryDirectory() as scratch:
        disk = disk_images.sized(os.path.join(scratch, "disk"), size)
        start = disk_images.parted_label(disk, "pc98", [("primary", "fat16", "1MiB", "100%")])[0]
        with open(disk, "rb") as f:
            table = f.read(1024)
    disk_images.sized(hdi, 4096 + size)
    disk_images.write_at(hdi, 0, disk_images.anex86_header(512, 17, 8, size // (512 * 17 * 8), kind=0x20))
    disk_images.write_at(hdi, 4096, table)
    disk_images.make_fat(hdi, 4096 + start, (size - start) >> 10, ["-F", "16"], folder)
    mbr = disk_images.sized(os.path.join(top, "disk.img"), size)
    start = disk_images.parted_label(mbr, "msdos", [("primary", "fat16", "1MiB", "100%")])[0]
    disk_images.make_fat(mbr, start, (size - start) >> 10, ["-F", "16"], folder)
    # As users have them: a copy, not the file mtools wrote a piece at a time.
    for path in (hdi, mbr):
        shutil.copyfile(path, path + ".made")
        os.replace(path + ".made", path)
    return {"HDI, FAT16": hdi, "MBR, FAT16": mbr}


def main():
    program = os.path.abspath(sys.argv[1])
    megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 64
    if disk_images.missing_tool("fat16-hdi"):
        sys.exit("%s is missing" % disk_images.missing_tool("fat16-hdi"))
    with tempfile.TemporaryDirectory() as top:
        folder = os.path.join(top, "drive")
        paths, records = make_collection(folder, megabytes * 1024 * 1024 // 256,
                                         names=("DATA2", "QUEST", "QD%s.DAT"))
        rows_against_folder(program, folder, paths, records, fat16_disks(folder, megabytes, top))


if __name__ == "__main__":
    main()

# SPDX-License-Identifier: ISC
"""Writes every question file of the listing cases as a seed for the fuzzer,
a few of the cases' drives as small zip and tar archives, two as ISO
images (plain, and with Joliet and Rock Ridge), where genisoimage is there,
and two as small disk images of each container and volume kind, where
mkfs.fat and mcopy are."""

import hashlib
import io
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cases import CASES  # noqa: E402
from collection import write_files  # noqa: E402
import disk_images  # noqa: E402


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for case in CASES:
        for files in case["drives"].values():
            for data in files.values():
                name = hashlib.sha1(data).hexdigest()
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(data)
    # Archives within the fuzzer's length limit: tar without its usual
    # padding to 10 KiB, and only drives of a few small files.
    tarfile.RECORDSIZE = tarfile.BLOCKSIZE
    small = [files for case in CASES for files in case["drives"].values()
             if files and sum(len(d) for d in files.values()) < 2048][:6]
    for n, files in enumerate(small):
        for kind in ("zip-stored", "zip-deflated", "tar"):
            out = io.BytesIO()
            if kind == "tar":
                with tarfile.open(fileobj=out, mode="w") as t:
                    for path, data in files.items():
                        info = tarfile.TarInfo(path)
                        info.size = len(data)
                        t.addfile(info, io.BytesIO(data))
            else:
                method = zipfile.ZIP_STORED if kind == "zip-stored" else zipfile.ZIP_DEFLATED
                with zipfile.ZipFile(out, "w", method) as z:
                    for path, data in files.items():
                        z.writestr(path, data)
            with open(os.path.join(folder, "%s-%d" % (kind, n)), "wb") as f:
                f.write(out.getvalue())

    # ISO images: their directories begin at 32 KiB, and genisoimage pads them.
    if shutil.which("genisoimage"):
        for n, options in enumerate(([], ["-J", "-R"])):
            with tempfile.TemporaryDirectory() as drive:
                write_files(drive, small[n])
                subprocess.run(["genisoimage", "-quiet"] + options +
                               ["-o", os.path.join(folder, "iso-%d" % n), drive], check=True)


    # Disk images: raw, FDI, D88 and NFD floppies, HDI and NHD disks with a
    # PC-98 table, an MBR with an extended chain.
    if not disk_images.missing_tool("fat12"):
        for n in range(2):
            with tempfile.TemporaryDirectory() as drive, tempfile.TemporaryDirectory() as made:
                write_files(drive, small[n])
                for name, path in disk_images.seeds(drive, made).items():
                    shutil.copyfile(path, os.path.join(folder, "%s-%d" % (os.path.basename(path), n)))


if __name__ == "__main__":
    main()

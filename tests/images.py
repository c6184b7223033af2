# SPDX-License-Identifier: ISC
"""Packs a folder into a disc image or an archive, as the tests' fixtures.

Kinds: iso (plain ISO 9660 level 1: upper-case names with ";1"), joliet,
rockridge (with the names in lower case), zip (Python's zipfile, deflated),
tar (Python's tarfile, names beginning "./"), tgz, 7z and cpio (bsdtar, from
libarchive-tools, names beginning "./"), lha (lha of jlha-utils, -lh5-) and
cab (gcab, MSZIP).  The ISO kinds need genisoimage.
"""

import os
import shutil
import subprocess
import tarfile
import zipfile

KINDS = ("iso", "joliet", "rockridge", "zip", "tar", "tgz", "7z", "cpio", "lha", "cab")
ISO_OPTIONS = {"iso": [], "joliet": ["-J"], "rockridge": ["-R"]}
BSDTAR_FORMATS = {"7z": "7zip", "cpio": "newc"}
# Files only, named as given: no entries of their own for folders.
FILE_TOOLS = {"lha": ["lha", "-aq"], "cab": ["gcab", "-c", "-z"]}


def missing_tool(kind):
    """The tool that kind needs and this machine lacks, or None."""
    if kind in ISO_OPTIONS and not shutil.which("genisoimage"):
        return "genisoimage"
    if kind in BSDTAR_FORMATS and not shutil.which("bsdtar"):
        return "bsdtar"
    if kind in FILE_TOOLS and not shutil.which(FILE_TOOLS[kind][0]):
        return FILE_TOOLS[kind][0]
    return None


def walk(folder):
    """(relative path, is folder) of everything under folder, sorted."""
    found = []
    for top, dirs, files in os.walk(folder):
        for name in dirs + files:
            full = os.path.join(top, name)
            found.append((os.path.relpath(full, folder), os.path.isdir(full)))
    return sorted(found)


def lower_case_copy(folder, into):
    for path, is_folder in walk(folder):
        target = os.path.join(into, path.lower())
        if is_folder:
            os.makedirs(target, exist_ok=True)
        else:
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copyfile(os.path.join(folder, path), target)
    os.makedirs(into, exist_ok=True)


def pack(folder, kind, image):
    """Writes folder's files as kind into the file image."""
    if kind in ISO_OPTIONS:
        source = folder
        if kind == "rockridge":
            source = image + ".lower"
            lower_case_copy(folder, source)
        subprocess.run(["genisoimage", "-quiet"] + ISO_OPTIONS[kind] + ["-o", image, source],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if source != folder:
            shutil.rmtree(source)
    elif kind in BSDTAR_FORMATS:
        subprocess.run(["bsdtar", "--format", BSDTAR_FORMATS[kind], "-cf", image, "-C", folder, "."],
                       check=True)
    elif kind in FILE_TOOLS:
        files = [path for path, is_folder in walk(folder) if not is_folder]
        if kind == "lha" and not files:
            # lha makes no archive of nothing; an empty one is its end byte.
            with open(image, "wb") as f:
                f.write(b"\0")
        else:
            subprocess.run(FILE_TOOLS[kind] + [os.path.abspath(image)] + files, cwd=folder,
                           check=True, stdout=subprocess.DEVNULL)
    elif kind == "zip":
        with zipfile.ZipFile(image, "w", zipfile.ZIP_DEFLATED) as z:
            for path, is_folder in walk(folder):
                z.write(os.path.join(folder, path), path)
    else:
        with tarfile.open(image, "w:gz" if kind == "tgz" else "w") as t:
            t.add(folder, ".")
    return image


def iso_record(image, name):
    """The offset in the ISO image (bytes) of the directory record of the
    file name (as "QD0.DAT;1")."""
    return bytes(image).index(name.encode()) - 33


def patched(path, changes):
    """Writes changes ({offset: bytes}) over the file at path."""
    with open(path, "r+b") as f:
        for offset, data in changes.items():
            f.seek(offset)
            f.write(data)
    return path


def xz_dictionary(path, code):
    """Sets the dictionary size of the first block of the .xz file at path
    to LZMA2's code (37: 1.5 GiB), with the block header's CRC32 made anew."""
    import struct
    import zlib
    with open(path, "rb") as f:
        data = bytearray(f.read())
    size = (data[12] + 1) * 4
    header = data[12:12 + size]
    at = 2
    for flag in (0x40, 0x80):   # compressed and uncompressed sizes, when there
        if header[1] & flag:
            while header[at] & 0x80:
                at += 1
            at += 1
    assert header[at] == 0x21 and header[at + 1] == 1, "not one LZMA2 filter"
    header[at + 2] = code
    header[-4:] = struct.pack("<I", zlib.crc32(bytes(header[:-4])))
    data[12:12 + size] = header
    with open(path, "wb") as f:
        f.write(data)
    return path

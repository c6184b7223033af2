# SPDX-License-Identifier: ISC
"""Packs a folder into a disc image or an archive, as the tests' fixtures.

Kinds: iso (plain ISO 9660 level 1: upper-case names with ";1"), joliet,
rockridge (with the names in lower case), zip (Python's zipfile, deflated),
tar (Python's tarfile, names beginning "./"), tgz, 7z and cpio (bsdtar, from
libarchive-tools, names beginning "./"), lha (lha of jlha-utils, -lh5-) and
cab (gcab, MSZIP).  The ISO kinds need genisoimage.  The disk image kinds
(FAT volumes on PC-98 and PC floppies and hard disks) are disk_images.py's.
"""

import os
import shutil
import subprocess
import tarfile
import zipfile

import disk_images

KINDS = ("iso", "joliet", "rockridge", "zip", "tar", "tgz", "7z", "cpio", "lha", "cab") + disk_images.KINDS
ISO_OPTIONS = {"iso": [], "joliet": ["-J"], "rockridge": ["-R"]}
BSDTAR_FORMATS = {"7z": "7zip", "cpio": "newc"}
# Files only, named as given: no entries of their own for folders.
FILE_TOOLS = {"lha": ["lha", "-aq"], "cab": ["gcab", "-c", "-z"]}


def missing_tool(kind):
    """The tool that kind needs and this machine lacks, or None."""
    if kind in disk_images.KINDS:
        return disk_images.missing_tool(kind)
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
    if kind in disk_images.KINDS:
        return disk_images.pack(folder, kind, image)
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


# ISO 9660 by hand, for damaged images: the records of an image's
# directories, and directories of records made here.
SECTOR = 2048


def both_endian(value, size=4):
    """A both-endian field: little-endian, then big-endian."""
    return value.to_bytes(size, "little") + value.to_bytes(size, "big")


def iso_records(image):
    """{path: (offset of its directory record, extent, size)} of everything
    in the ISO image at path, walked from the primary volume descriptor's
    root ("" is the root, its record the descriptor's); names as recorded
    ("DATA2/QUEST/QD0.DAT;1")."""
    with open(image, "rb") as f:
        data = f.read()
    root = 16 * SECTOR + 156
    found = {"": (root, int.from_bytes(data[root + 2:root + 6], "little"),
                  int.from_bytes(data[root + 10:root + 14], "little"))}
    folders = [""]
    while folders:
        folder = folders.pop()
        _, extent, size = found[folder]
        at = extent * SECTOR
        while at < extent * SECTOR + size:
            length = data[at]
            if length == 0:
                at = (at // SECTOR + 1) * SECTOR
                continue
            name = data[at + 33:at + 33 + data[at + 32]]
            if name not in (b"\0", b"\1"):
                path = (folder + "/" if folder else "") + name.decode("latin-1")
                found[path] = (at, int.from_bytes(data[at + 2:at + 6], "little"),
                               int.from_bytes(data[at + 10:at + 14], "little"))
                if data[at + 25] & 2:
                    folders.append(path)
            at += length
    return found


def iso_directory_record(name, extent, size, flags=0):
    """A directory record of name (bytes, as b"QD0.DAT;1")."""
    length = 33 + len(name) + (len(name) + 1) % 2
    return (bytes([length, 0]) + both_endian(extent) + both_endian(size) + bytes(7)
            + bytes([flags, 0, 0]) + both_endian(1, 2) + bytes([len(name)]) + name
            + bytes(length - 33 - len(name)))


def iso_directory(records):
    """The sectors of a directory of records, after its "." and ".." (whose
    extents are left 0: nothing here reads them); none crosses a sector."""
    sectors = [b""]
    dots = [iso_directory_record(name, 0, 0, 2) for name in (b"\0", b"\1")]
    for record in dots + records:
        if len(sectors[-1]) + len(record) > SECTOR:
            sectors.append(b"")
        sectors[-1] += record
    return b"".join(s.ljust(SECTOR, b"\0") for s in sectors)


def iso_new_directory(image, path, records):
    """Puts a directory of records at the end of the ISO image, in the place
    of the folder at path ("DATA2/QUEST"), whose record then names it."""
    record = iso_records(image)[path][0]
    directory = iso_directory(records)
    with open(image, "r+b") as f:
        extent = f.seek(0, os.SEEK_END) // SECTOR
        f.write(directory)
    return patched(image, {record + 2: both_endian(extent) + both_endian(len(directory))})


def zip_headers(data, name):
    """(local, central): the offsets in the zip archive data (bytes) of the
    local and the central header of its entry name (str), the last of that name."""
    import struct
    name = name.encode()
    central = len(data)
    while True:
        central = data.rindex(b"PK\1\2", 0, central)
        if data[central + 46:central + 46 + len(name)] == name \
                and struct.unpack_from("<H", data, central + 28)[0] == len(name):
            return struct.unpack_from("<I", data, central + 42)[0], central


def zip_with_links(image, entries, method=zipfile.ZIP_DEFLATED):
    """A zip as zip -y makes one, in method (deflated too, which zip -y never
    does): entries (path, bytes) are files, (path, "->target") Unix links."""
    with zipfile.ZipFile(image, "w", method) as z:
        for path, data in entries:
            if isinstance(data, str):
                info = zipfile.ZipInfo(path)
                info.create_system = 3
                info.external_attr = 0o120777 << 16
                info.compress_type = method
                z.writestr(info, data[2:])
            else:
                z.writestr(path, data)
    return image


def deflate_bomb(size, piece=1 << 20):
    """A raw deflate stream of size zero bytes (a multiple of piece), made
    fast: one piece compressed and flushed whole, then repeated."""
    import zlib
    pack = zlib.compressobj(9, zlib.DEFLATED, -15)
    one = pack.compress(b"\0" * piece) + pack.flush(zlib.Z_FULL_FLUSH)
    return one * (size // piece) + zlib.compressobj(9, zlib.DEFLATED, -15).flush()


# Tar archives by hand, fast enough for fixtures of hundreds of thousands of
# entries: ustar headers, with GNU long-name entries where a path or a
# link's target does not fit.
TAR_TYPES = {"file": b"0", "hard": b"1", "link": b"2", "folder": b"5"}


def tar_header(name, size=0, kind=b"0", target=b""):
    header = bytearray(512)
    header[0:len(name)] = name
    header[100:108] = b"0000644\0"
    header[108:124] = b"0000000\0" * 2
    header[124:136] = b"%011o\0" % size
    header[136:148] = b"00000000000\0"
    header[148:156] = b" " * 8
    header[156:157] = kind
    header[157:157 + len(target)] = target
    header[257:265] = b"ustar\x0000"
    header[148:156] = b"%06o\0 " % sum(header)
    return bytes(header)


def padded(data):
    return data + bytes(-len(data) % 512)


def tar_entry(path, data=b"", kind="file", target=""):
    """One entry's blocks: path (str) is a file of data (bytes), or a
    "link", "hard" link or "folder"; target is a link's."""
    name, target = path.encode(), target.encode()
    blocks = b""
    if len(name) > 100:
        blocks += tar_header(b"././@LongLink", len(name) + 1, b"L") + padded(name + b"\0")
        name = name[:100]
    if len(target) > 100:
        blocks += tar_header(b"././@LongLink", len(target) + 1, b"K") + padded(target + b"\0")
        target = target[:100]
    return blocks + tar_header(name, len(data), TAR_TYPES[kind], target) + padded(data)


def tar_end():
    return bytes(1024)


def write_tar(path, pieces, compress=None):
    """Writes the byte strings of pieces (an iterable: tar_entry's, then
    tar_end()) to path, through compress ("gz", "bz2", or None)."""
    import bz2
    import gzip
    opener = {"gz": lambda p: gzip.open(p, "wb", compresslevel=1),
              "bz2": lambda p: bz2.open(p, "wb", compresslevel=1)}.get(compress, lambda p: open(p, "wb"))
    with opener(path) as f:
        batch, held = [], 0
        for piece in pieces:
            batch.append(piece)
            held += len(piece)
            if held >= 1 << 20:
                f.write(b"".join(batch))
                batch, held = [], 0
        f.write(b"".join(batch))
    return path


def zip_by_hand(path, entries, unix=False):
    """A zip of entries ((name, bytes), in order) written fast, each deflated
    unless empty; a zip64 end record past 65,535 entries. unix: as Info-ZIP's
    zip -r writes them, made on Unix with its UT and ux extra fields."""
    import struct
    import zlib
    central, at = [], 0
    stamp = struct.pack("<I", 1700000000)
    with open(path, "wb") as f:
        for name, data in entries:
            name = name.encode()
            packed = data
            method = 0
            if data:
                pack = zlib.compressobj(6, zlib.DEFLATED, -15)
                packed, method = pack.compress(data) + pack.flush(), 8
            crc = zlib.crc32(data)
            local_extra = central_extra = b""
            if unix:
                local_extra = (struct.pack("<HHB", 0x5455, 9, 3) + stamp * 2
                               + struct.pack("<HHBBIBI", 0x7875, 11, 1, 4, 1000, 4, 1000))
                central_extra = struct.pack("<HHB", 0x5455, 5, 3) + stamp + struct.pack("<HH", 0x7875, 0)
            fields = struct.pack("<HHHHHIIIHH", 20 if method else 10, 0, method, 0x6000, 0x5a21, crc,
                                 len(packed), len(data), len(name), len(local_extra))
            f.write(b"PK\3\4" + fields + name + local_extra + packed)
            central.append(b"PK\1\2" + struct.pack("<H", 0x031e if unix else 20) + fields[:-2]
                           + struct.pack("<HHHHII", len(central_extra), 0, 0, 0,
                                         (0o100644 << 16) if unix else 0, at)
                           + name + central_extra)
            at += 30 + len(name) + len(local_extra) + len(packed)
        directory = b"".join(central)
        f.write(directory)
        count, end = len(central), at + len(directory)
        if count > 0xffff:
            f.write(b"PK\6\6" + struct.pack("<QHHIIQQQQ", 44, 45, 45, 0, 0, count, count,
                                             len(directory), at)
                    + b"PK\6\7" + struct.pack("<IQI", 0, end, 1))
        f.write(b"PK\5\6" + struct.pack("<HHHHIIH", 0, 0, min(count, 0xffff), min(count, 0xffff),
                                         len(directory), at, 0))
    return path


def collection(megabytes, seed=1):
    """The 21 question files of about megabytes MB of records, (path, bytes)
    one at a time, each file's records drawn from a pool of 512 made from seed."""
    import random
    rng = random.Random(seed)
    letters = bytes(range(0x41, 0x5b)) + bytes(range(0x61, 0x7b))
    pool = [bytes(rng.choice(letters) for _ in range(128 + 4 * 32)) for _ in range(512)]
    per_file = megabytes * 1000000 // 256 // 21
    for n, s in enumerate("0123456789NOPQRSTUVWX"):
        yield ("DATA2/QUEST/QD%s.DAT" % s,
               bytes(112) + b"".join(pool[(n * 7 + i) % 512] for i in range(per_file)))


def sanitized(program):
    """Whether program was built with AddressSanitizer, which makes it
    several times slower."""
    with open(program, "rb") as f:
        return b"__asan_init" in f.read()

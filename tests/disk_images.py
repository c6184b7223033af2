# SPDX-License-Identifier: ISC
"""Packs a folder into a disk image of a PC-98 or an IBM PC, as the tests'
fixtures.  FAT volumes are made by mkfs.fat and filled by mcopy (dosfstools,
mtools); a PC-98 partition table by parted's pc98 label or written here, an
MBR and its extended chain by parted's msdos label; the containers' headers
(FDI, HDI, NHD, D88, NFD r0) are written here from their public layouts.

Kinds, each with the folder's files on its FAT volume:
  fat12      raw 1.44 MB PC floppy
  fat32      raw FAT32 volume of 36 MiB, its boot sector first
  hdm        raw PC-98 2HD floppy (1,261,568 bytes: 1,024-byte sectors)
  pc98-fdi   the 2HD floppy in an FDI (Anex86) container
  d88        a D88 file of two 2HD disks, the folder on the second; each
             track's sectors stored out of order, the tracks backwards
  nfd        the 2HD floppy as NFD r0 (T98-Next)
  fat16-hdi  HDI of a 20 MiB disk of 512-byte sectors: parted's pc98 table
             (its CHS counted in 4 heads of 32 sectors, where the header
             says 8 heads of 17) and one FAT16 partition
  sasi-hdi   HDI of a 10 MiB SASI disk of 256-byte sectors: a PC-98 table
             at byte 256 and a FAT16 volume of 1,024-byte sectors
  nhd        NHD of a 20 MiB disk: a PC-98 table in its header's geometry
  mbr        raw 24 MiB disk, parted's msdos label: a primary FAT12 volume
             and a logical one without the folder, then a logical FAT16
             volume with it
  fat16-fragmented
             raw FAT16 volume of 16 MiB, clusters of 512 bytes, whose files
             and folders lie in every other cluster, none beside the next of
             its chain: mcopy given only those free
"""

import os
import shutil
import struct
import subprocess
import tempfile

from collection import write_files

KINDS = ("fat12", "fat32", "hdm", "pc98-fdi", "d88", "nfd", "fat16-hdi", "sasi-hdi", "nhd", "mbr",
         "fat16-fragmented")
NEEDS_PARTED = ("fat16-hdi", "mbr")
TOOLS_ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1")

# The PC-98 2HD floppy, and the format MS-DOS gives it.
FLOPPY_2HD = dict(sector=1024, sectors=8, heads=2, cylinders=77)
FORMAT_2HD = ["-S", "1024", "-s", "1", "-R", "1", "-f", "2", "-r", "192", "-M", "0xFE", "-g", "2/8",
              "-F", "12", "-h", "0"]
# What the volumes before the collection's hold.
DECOY = {"OTHER/README.TXT": b"not the collection\r\n"}
# Where pack put the volume that holds the folder's files, by image, where
# it is a run of the image: for mcopy -i IMAGE@@OFFSET.
VOLUME_AT = {}


def missing_tool(kind):
    """The tool that kind needs and this machine lacks, or None."""
    needs = ["mkfs.fat", "mcopy"] + (["parted"] if kind in NEEDS_PARTED else [])
    return next((tool for tool in needs if not shutil.which(tool)), None)


def run(*command):
    subprocess.run(command, check=True, env=TOOLS_ENV, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)


def sized(path, size):
    """A file of size bytes at path, its bytes zeros (sparse)."""
    with open(path, "wb") as f:
        f.truncate(size)
    return path


def fill(image, offset, folder):
    """Copies folder's entries into the FAT volume at offset of image."""
    entries = sorted(os.listdir(folder)) if folder and os.path.isdir(folder) else []
    if entries:
        run("mcopy", "-i", "%s@@%d" % (image, offset), "-s", "-Q",
            *[os.path.join(folder, e) for e in entries], "::/")


def make_fat(image, offset, kib, options, folder):
    """A FAT volume of kib KiB at offset of image (a multiple of its sector
    size, the -S of options or 512), holding folder's files."""
    sector = int(options[options.index("-S") + 1]) if "-S" in options else 512
    run("mkfs.fat", "--offset", str(offset // sector), *options, image, str(kib))
    fill(image, offset, folder)
    if folder:
        VOLUME_AT[image] = offset


def write_at(path, offset, data):
    """Writes data over the file at path from offset."""
    with open(path, "r+b") as f:
        f.seek(offset)
        f.write(data)


def fragmented(image, offset, kib, cluster, folder, options=()):
    """A FAT16 volume of kib KiB at offset of image, of clusters of cluster
    bytes, holding folder's files in every other cluster: one-cluster files
    fill its first clusters, those in even clusters are deleted, then
    folder's files are copied into the clusters they leave."""
    sector = 512
    run("mkfs.fat", "--offset", str(offset // sector), "-F", "16", "-s", str(cluster // sector), *options,
        image, str(kib))
    size = sum(os.path.getsize(os.path.join(top, name)) // cluster + 2
               for top, folders, names in os.walk(folder) for name in names + folders) if folder else 0
    with tempfile.TemporaryDirectory() as top:
        fillers = os.path.join(top, "FILL")
        os.makedirs(fillers)
        for n in range(2 * size + 64):
            with open(os.path.join(fillers, "F%d" % n), "wb") as f:
                f.write(b"-" * cluster)
        run("mcopy", "-i", "%s@@%d" % (image, offset), "-s", "-Q", fillers, "::/")
    layout = fat_layout(image, offset)
    places = directory_places(image, layout, fat_entry(image, layout, "FILL")[1])
    even = []
    with open(image, "rb") as f:
        for at in places:
            f.seek(at)
            entry = f.read(32)
            if entry[0] not in (0, 0xE5) and entry[11] == 0x20 and struct.unpack_from("<H", entry, 26)[0] % 2 == 0:
                even.append("::/FILL/" + entry[:8].decode().strip())
    for n in range(0, len(even), 500):
        run("mdel", "-i", "%s@@%d" % (image, offset), *even[n:n + 500])
    fill(image, offset, folder)
    VOLUME_AT[image] = offset


def floppy_2hd(folder, path):
    """The raw 2HD floppy of folder's files, written to path; its bytes."""
    g = FLOPPY_2HD
    sized(path, g["sector"] * g["sectors"] * g["heads"] * g["cylinders"])
    make_fat(path, 0, 1232, FORMAT_2HD, folder)
    with open(path, "rb") as f:
        return f.read()


def anex86_header(sector, sectors, heads, cylinders, kind=0x90, size=4096):
    """An FDI or HDI header: zero, the drive's type, the header's and the
    data's sizes, then the geometry, as 32-bit fields."""
    data = sector * sectors * heads * cylinders
    return struct.pack("<8I", 0, kind, size, data, sector, sectors, heads, cylinders).ljust(size, b"\0")


def nhd_header(sector, sectors, heads, cylinders, size=512):
    """A T98-Next header: its signature, a comment, the header's size and
    the geometry."""
    head = b"T98HDDIMAGE.R0\0".ljust(16, b"\0") + b"pavend test disk".ljust(256, b"\0")
    head += struct.pack("<IIHHHH", size, cylinders, heads, sectors, sector, 0)
    return head.ljust(size, b"\0")


def pc98_entry(start, end, name=b"MS-DOS", mid=0xA0, sid=0xA1):
    """A PC-98 partition table's entry of the cylinders start to end."""
    return (bytes([mid, sid, 0, 0, 0, 0]) + struct.pack("<H", start) + bytes([0, 0])
            + struct.pack("<H", start) + bytes([0, 0]) + struct.pack("<H", end) + name.ljust(16, b" "))


def pc98_sectors(entries):
    """Sector 0 (an IPL's signature) and the table, 512 bytes each."""
    ipl = (b"\xcb\0\0\0IPL1").ljust(510, b"\0") + b"\x55\xaa"
    return ipl, b"".join(entries).ljust(512, b"\0")


def d88_disk(raw, geometry, name=b"PAVEND", table_tracks=164):
    """A D88 disk of raw's sectors: each track's in an interleaved order,
    the tracks stored last first, the table (of 164 tracks, or of 160 as
    older writers make it) pointing at each."""
    g = geometry
    size_code = {128: 0, 256: 1, 512: 2, 1024: 3}[g["sector"]]
    order = [1 + (i * 3) % g["sectors"] for i in range(g["sectors"])]
    if len(set(order)) != g["sectors"]:
        order = list(range(g["sectors"], 0, -1))
    tracks = []
    for c in range(g["cylinders"]):
        for h in range(g["heads"]):
            track = b""
            for r in order:
                at = ((c * g["heads"] + h) * g["sectors"] + r - 1) * g["sector"]
                track += struct.pack("<4BH3B5xH", c, h, r, size_code, g["sectors"], 0, 0, 0, g["sector"])
                track += raw[at:at + g["sector"]]
            tracks.append(track)
    table, body, at = [0] * table_tracks, b"", 0x20 + 4 * table_tracks
    for t in reversed(range(len(tracks))):
        table[t] = at + len(body)
        body += tracks[t]
    head = name.ljust(17, b"\0") + bytes(9) + bytes([0, 0x20]) + struct.pack("<I", at + len(body))
    return head + struct.pack("<%dI" % table_tracks, *table) + body


def nfd_r0(raw, geometry):
    """An NFD r0 image of raw's sectors: the table of IDs, unused ones
    0xFF, then the sectors in its order."""
    g = geometry
    size_code = {128: 0, 256: 1, 512: 2, 1024: 3}[g["sector"]]
    head = b"T98FDDIMAGE.R0\0\0" + b"pavend test disk".ljust(256, b"\0")
    head += struct.pack("<I", 0x10A10) + bytes([0, g["heads"]]) + bytes(10)
    for t in range(163):
        c, h = divmod(t, g["heads"])
        for s in range(26):
            if c < g["cylinders"] and s < g["sectors"]:
                head += bytes([c, h, s + 1, size_code, 1, 0, 0, 0, 0, 0, 0, 0x90]) + bytes(4)
            else:
                head += b"\xff" * 4 + bytes(12)
    return head + bytes(16) + raw


def parted_label(disk, label, parts):
    """Labels the disk at path disk (pc98 or msdos) with parts (parted's
    mkpart arguments); each partition's first byte."""
    run("parted", "-s", disk, "mklabel", label)
    for part in parts:
        run("parted", "-s", "-a", "none", disk, "mkpart", *part)
    done = subprocess.run(["parted", "-m", "-s", disk, "unit", "B", "print"], check=True,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return [int(line.split(":")[1].rstrip("B")) for line in done.stdout.splitlines() if line[:1].isdigit()]


def pack_hard_disk(folder, kind, image):
    if kind == "fat16-hdi":
        size = 20 << 20
        # parted's pc98 label is the disk's first two sectors.
        with tempfile.TemporaryDirectory() as top:
            disk = sized(os.path.join(top, "disk"), size)
            starts = parted_label(disk, "pc98", [("primary", "fat16", "1MiB", "19MiB")])
            with open(disk, "rb") as f:
                table = f.read(1024)
        sized(image, 4096 + size)
        write_at(image, 0, anex86_header(512, 17, 8, size // (512 * 17 * 8), kind=0x20))
        write_at(image, 4096, table)
        make_fat(image, 4096 + starts[0], 18 << 10, ["-F", "16"], folder)
    elif kind == "sasi-hdi":
        # 8 heads of 33 sectors of 256 bytes: a cylinder is 67,584 bytes.
        cylinders, cylinder = 155, 8 * 33 * 256
        sized(image, 4096 + cylinders * cylinder)
        write_at(image, 0, anex86_header(256, 33, 8, cylinders, kind=0x01))
        ipl, table = pc98_sectors([pc98_entry(1, cylinders - 1)])
        write_at(image, 4096, ipl[:256] + table)
        make_fat(image, 4096 + cylinder, (cylinders - 1) * cylinder // 1024,
                 ["-F", "16", "-S", "1024", "-s", "1"], folder)
    elif kind == "nhd":
        cylinders, cylinder = 300, 8 * 17 * 512
        sized(image, 512 + cylinders * cylinder)
        write_at(image, 0, nhd_header(512, 17, 8, cylinders))
        ipl, table = pc98_sectors([pc98_entry(1, cylinders - 1)])
        write_at(image, 512, ipl + table)
        make_fat(image, 512 + cylinder, (cylinders - 1) * cylinder // 1024, ["-F", "16"], folder)
    else:
        size = 24 << 20
        sized(image, size)
        starts = parted_label(image, "msdos", [
            ("primary", "fat16", "1MiB", "3MiB"), ("extended", "3MiB", "100%"),
            ("logical", "fat16", "4MiB", "5MiB"), ("logical", "fat16", "6MiB", "100%")])
        with tempfile.TemporaryDirectory() as top:
            write_files(top, DECOY)
            make_fat(image, starts[0], 2 << 10, ["-F", "12"], top)
        make_fat(image, starts[2], 1 << 10, ["-F", "12"], None)
        make_fat(image, starts[3], (size - starts[3]) >> 10, ["-F", "16"], folder)
    return image


def pack(folder, kind, image):
    """Writes folder's files as a disk image of kind into the file image."""
    if kind == "fat12":
        sized(image, 1474560)
        make_fat(image, 0, 1440, ["-F", "12"], folder)
    elif kind == "fat16-fragmented":
        sized(image, 16 << 20)
        fragmented(image, 0, 16 << 10, 512, folder)
    elif kind == "fat32":
        sized(image, 36 << 20)
        make_fat(image, 0, 36 << 10, ["-F", "32", "-s", "1"], folder)
    elif kind in ("hdm", "pc98-fdi", "d88", "nfd"):
        raw = floppy_2hd(folder, image)
        if kind == "pc98-fdi":
            data = anex86_header(**FLOPPY_2HD) + raw
        elif kind == "nfd":
            data = nfd_r0(raw, FLOPPY_2HD)
        elif kind == "d88":
            with tempfile.TemporaryDirectory() as top:
                write_files(os.path.join(top, "decoy"), DECOY)
                decoy = floppy_2hd(os.path.join(top, "decoy"), os.path.join(top, "decoy.hdm"))
            data = d88_disk(decoy, FLOPPY_2HD, b"DECOY") + d88_disk(raw, FLOPPY_2HD)
        else:
            data = raw
        with open(image, "wb") as f:
            f.write(data)
        if kind != "hdm":
            VOLUME_AT.pop(image, None)
    else:
        pack_hard_disk(folder, kind, image)
    return image



def volume_at(kind, image):
    """The byte of image (of kind, made by pack) where the folder's volume
    begins, or None where its bytes are no run of the image (D88, NFD)."""
    return VOLUME_AT.get(image)


# FAT volumes read back here, by their short names, to damage them.
def fat_layout(image, offset=0):
    """The layout of the FAT volume at offset of image, in bytes of image."""
    with open(image, "rb") as f:
        f.seek(offset)
        boot = f.read(96)
    sector, per_cluster, reserved, fats, root_entries, total, _, per_fat = struct.unpack_from(
        "<HBHBHHBH", boot, 11)
    total = total or struct.unpack_from("<I", boot, 32)[0]
    wide = per_fat == 0
    per_fat = per_fat or struct.unpack_from("<I", boot, 36)[0]
    root = offset + (reserved + fats * per_fat) * sector
    data = root + -(-root_entries * 32 // sector) * sector
    clusters = (total - (data - offset) // sector) // per_cluster
    bits = 32 if wide else 12 if clusters < 4085 else 16
    return dict(offset=offset, sector=sector, cluster=sector * per_cluster, fats=fats,
                fat=offset + reserved * sector, fat_bytes=per_fat * sector, root=root,
                root_entries=root_entries, data=data, bits=bits, clusters=clusters,
                root_cluster=struct.unpack_from("<I", boot, 44)[0] if wide else None)


def cluster_at(layout, cluster):
    return layout["data"] + (cluster - 2) * layout["cluster"]


def fat_get(image, layout, cluster):
    with open(image, "rb") as f:
        if layout["bits"] == 12:
            f.seek(layout["fat"] + cluster * 3 // 2)
            pair = struct.unpack("<H", f.read(2))[0]
            return pair >> 4 if cluster & 1 else pair & 0xFFF
        width = layout["bits"] // 8
        f.seek(layout["fat"] + cluster * width)
        return int.from_bytes(f.read(width), "little") & 0x0FFFFFFF


def fat_set(image, layout, cluster, value):
    """Sets the entry of cluster in every FAT of the volume."""
    with open(image, "r+b") as f:
        for n in range(layout["fats"]):
            fat = layout["fat"] + n * layout["fat_bytes"]
            if layout["bits"] == 12:
                f.seek(fat + cluster * 3 // 2)
                pair = struct.unpack("<H", f.read(2))[0]
                pair = (pair & 0xF) | value << 4 if cluster & 1 else (pair & 0xF000) | value
                f.seek(fat + cluster * 3 // 2)
                f.write(struct.pack("<H", pair))
            else:
                f.seek(fat + cluster * layout["bits"] // 8)
                f.write(value.to_bytes(layout["bits"] // 8, "little"))


def chain(image, layout, first):
    """The clusters of the chain from first."""
    found = [first]
    while True:
        value = fat_get(image, layout, found[-1])
        if value >= {12: 0xFF8, 16: 0xFFF8, 32: 0x0FFFFFF8}[layout["bits"]]:
            return found
        found.append(value)


def short_name(name):
    base, _, extension = name.upper().partition(".")
    return base.encode().ljust(8) + extension.encode().ljust(3)


def directory_places(image, layout, first):
    """The byte of each entry of the directory whose first cluster is first
    (None: the root), in order."""
    if first is None and layout["bits"] != 32:
        return [layout["root"] + 32 * n for n in range(layout["root_entries"])]
    clusters = chain(image, layout, layout["root_cluster"] if first is None else first)
    return [cluster_at(layout, c) + 32 * n for c in clusters for n in range(layout["cluster"] // 32)]


def fat_entry(image, layout, path):
    """(the byte of its entry, its first cluster, its size) of the file or
    folder at path ("DATA2/QUEST/QD0.DAT"), found by its short names."""
    folder = None
    with open(image, "rb") as f:
        for n, name in enumerate(path.split("/")):
            for at in directory_places(image, layout, folder):
                f.seek(at)
                entry = f.read(32)
                if entry[:11] == short_name(name) and entry[11] != 0x0F:
                    break
            else:
                raise KeyError(path)
            cluster = struct.unpack_from("<H", entry, 26)[0] | (
                struct.unpack_from("<H", entry, 20)[0] << 16 if layout["bits"] == 32 else 0)
            folder = cluster
    return at, cluster, struct.unpack_from("<I", entry, 28)[0]


def d88_sector_header(data, c, h, r):
    """The byte of the header of sector C/H/R in the first disk of the D88
    file's bytes data."""
    for t in range(164):
        at = struct.unpack_from("<I", data, 0x20 + 4 * t)[0]
        if at == 0:
            continue
        count = struct.unpack_from("<H", data, at + 4)[0]
        for _ in range(count):
            if tuple(data[at:at + 3]) == (c, h, r):
                return at
            at += 16 + struct.unpack_from("<H", data, at + 14)[0]
    raise KeyError((c, h, r))


# Directory entries written here, to show how names are read.
def short_entry(name, cluster, size, attributes=0x20, case=0):
    """An 8.3 entry: name its 11 bytes as stored."""
    return (name + bytes([attributes, case]) + bytes(7) + struct.pack("<H", cluster >> 16) + bytes(4)
            + struct.pack("<HI", cluster & 0xFFFF, size))


def short_checksum(name):
    total = 0
    for byte in name:
        total = ((total & 1) << 7) + (total >> 1) + byte & 0xFF
    return total


def long_entries(name, short, checksum=None):
    """The long-name entries for name (str) before the 8.3 entry short (its
    11 bytes), the last part first."""
    units = list(name.encode("utf-16-le"))
    units += [0, 0] if len(units) % 26 else []
    units += [0xFF] * (-len(units) % 26)
    parts = [bytes(units[n:n + 26]) for n in range(0, len(units), 26)]
    checksum = short_checksum(short) if checksum is None else checksum
    entries = []
    for order, part in enumerate(parts, 1):
        flags = 0x40 if order == len(parts) else 0
        entries.append(bytes([order | flags]) + part[:10] + bytes([0x0F, 0, checksum]) + part[10:22] + bytes(2)
                       + part[22:26])
    return entries[::-1]


def write_directory(image, layout, path, entries):
    """Puts entries (after "." and "..") in the first cluster of the folder
    at path, the rest of it empty."""
    at, cluster, _ = fat_entry(image, layout, path)
    dots = [short_entry(b".          ", cluster, 0, 0x10), short_entry(b"..         ", 0, 0, 0x10)]
    data = b"".join(dots + entries)
    assert len(data) <= layout["cluster"]
    write_at(image, cluster_at(layout, cluster), data.ljust(layout["cluster"], b"\0"))


def mbr_sector(entries):
    """A boot record of up to four entries (type, first sector, sectors)."""
    table = b"".join(struct.pack("<B3xB3xII", 0, kind, first, count) for kind, first, count in entries)
    return bytes(446) + table.ljust(64, b"\0") + b"\x55\xaa"


def seeds(folder, into):
    """Small disk images of folder's files for the fuzzer, each of a kind of
    container or volume, none above 1 MiB: {name: path}."""
    made = {}
    floppy = dict(sector=512, sectors=8, heads=1, cylinders=40)
    raw_path = os.path.join(into, "disk-fat12")
    sized(raw_path, 160 << 10)
    make_fat(raw_path, 0, 160, ["-F", "12"], folder)
    with open(raw_path, "rb") as f:
        raw = f.read()
    made["fat12"] = raw_path
    for name, data in (("fdi", anex86_header(**floppy) + raw), ("d88", d88_disk(raw, floppy)),
                       ("nfd", nfd_r0(raw, floppy))):
        made[name] = os.path.join(into, "disk-" + name)
        with open(made[name], "wb") as f:
            f.write(data)
    # Hard disks of five cylinders, the volume from the second.
    for name, sector, sectors, header, options in (
            ("hdi", 256, 33, anex86_header(256, 33, 8, 5, kind=0x01), ["-F", "12", "-S", "1024", "-s", "1"]),
            ("nhd", 512, 17, nhd_header(512, 17, 8, 5), ["-F", "12"])):
        path = made[name] = os.path.join(into, "disk-" + name)
        cylinder = sector * sectors * 8
        sized(path, len(header) + 5 * cylinder)
        write_at(path, 0, header)
        ipl, table = pc98_sectors([pc98_entry(1, 4)])
        write_at(path, len(header), ipl[:sector] + table)
        make_fat(path, len(header) + cylinder, 4 * cylinder // 1024, options, folder)
    # An MBR whose extended chain holds the volume, behind an empty one.
    path = made["mbr"] = sized(os.path.join(into, "disk-mbr"), 640 << 10)
    write_at(path, 0, mbr_sector([(0x01, 8, 120), (0x05, 128, 1152)]))
    write_at(path, 128 * 512, mbr_sector([(0x01, 8, 120), (0x05, 128, 1024)]))
    write_at(path, 256 * 512, mbr_sector([(0x01, 8, 1016)]))
    make_fat(path, 8 * 512, 60, ["-F", "12"], None)
    make_fat(path, 136 * 512, 60, ["-F", "12"], None)
    make_fat(path, 264 * 512, 508, ["-F", "12"], folder)
    return made

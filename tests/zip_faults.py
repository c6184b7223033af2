# SPDX-License-Identifier: ISC
"""Zip archives that the page and its module must read with care, made
here: a stored entry with one byte changed, an entry that inflates far past
its declared size (or short of it, or not at all), two entries of one name, a
link whose entry is deflated, and a directory of 100,000 names, which needs a
zip64 end record.  Each returns the archive's path."""

import struct
import warnings
import zipfile
import zlib

QD0 = "DATA2/QUEST/QD0.DAT"


def zip_of(path, entries, method=zipfile.ZIP_DEFLATED):
    """entries: (name, bytes), in order; a name may come twice."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")     # zipfile warns of a name given twice
        with zipfile.ZipFile(path, "w", method) as archive:
            for name, data in entries:
                archive.writestr(name, data)
    return path


def changed_byte(path, data, at):
    """data stored as QD0.DAT, its byte at changed after its CRC was taken:
    a byte past its end record, which the lister never reads, is enough."""
    zip_of(path, [(QD0, data)], zipfile.ZIP_STORED)
    with open(path, "r+b") as f:
        archive = f.read()
        start = archive.index(data)
        f.seek(start + at)
        f.write(bytes([data[at] ^ 0x01]))
    return path


def deflated(path, stream, size, crc):
    """QD0.DAT deflated as stream, declared in both headers as size bytes
    whose CRC-32 is crc."""
    name = QD0.encode()
    local = struct.pack("<4sHHHHHIIIHH", b"PK\3\4", 20, 0, 8, 0, 0, crc, len(stream), size, len(name), 0)
    central = struct.pack("<4sHHHHHHIIIHHHHHII", b"PK\1\2", 20, 20, 0, 8, 0, 0, crc, len(stream), size,
                          len(name), 0, 0, 0, 0, 0, 0)
    directory_at = len(local) + len(name) + len(stream)
    end = struct.pack("<4sHHHHIIH", b"PK\5\6", 0, 0, 1, 1, len(central) + len(name), directory_at, 0)
    with open(path, "wb") as f:
        f.write(local + name + stream + central + name + end)
    return path


def declared_size(path, data, size, tail=b"", tail_times=0):
    """data (then tail_times copies of tail, each inflating on its own)
    deflated as QD0.DAT, declared as size bytes."""
    deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
    stream = deflate.compress(data) + deflate.flush(zlib.Z_FULL_FLUSH)
    if tail_times:
        # After a full flush the deflater starts afresh: each copy of tail
        # compresses to the same bytes, so the stream is made by repeating them.
        piece = deflate.compress(tail) + deflate.flush(zlib.Z_FULL_FLUSH)
        again = deflate.compress(tail) + deflate.flush(zlib.Z_FULL_FLUSH)
        assert piece == again
        stream += piece * tail_times
    return deflated(path, stream + deflate.flush(), size, zlib.crc32(data))


def not_deflate(path, data):
    """QD0.DAT declared as data, its stream cut off after the first third:
    it does not inflate that far."""
    stream = zlib.compress(data, 9)[2:-4]
    return deflated(path, stream[:len(stream) // 3], len(data), zlib.crc32(data))


def bomb(path, data, inflated=3 << 30):
    """Declares data's size; inflates to data and then inflated bytes more."""
    piece = 1 << 20
    return declared_size(path, data, len(data), b"\0" * piece, inflated // piece)


def linked(path, files, target):
    """files ({name: bytes}) and QD0.DAT a link to target, deflated: the
    walk inflates the link's entry to follow it."""
    link = zipfile.ZipInfo(QD0)
    link.create_system = 3      # Unix: the mode below is read
    link.external_attr = 0o120777 << 16
    link.compress_type = zipfile.ZIP_DEFLATED
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in sorted(files.items()):
            archive.writestr(name, data)
        archive.writestr(link, target)
    return path


def crowded(path, files, count=100000):
    """files ({name: bytes}) after count other names: its end record counts
    them in zip64's, and the walk must read the whole directory."""
    entries = [("OTHER/%06d" % i, b"") for i in range(count)]
    return zip_of(path, entries + sorted(files.items()), zipfile.ZIP_STORED)

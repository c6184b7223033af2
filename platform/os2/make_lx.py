# SPDX-License-Identifier: ISC
"""Writes PAVEND.EXE, an OS/2 LX executable, from the ELF that os2.ld links.

    make_lx.py PAVEND.elf PAVEND.EXE

Each loadable ELF segment becomes an LX object at its own address, so there
are no internal fixups; the stack object is the segment that holds .stack.
Every 32-bit word of .doscalls is an import slot holding its DOSCALLS
ordinal, and becomes an import-by-ordinal fixup that the loader fills in.

The file is a small DOS program (the stub, which says where to go instead)
whose offset 3Ch points at the LX header, then the LX header, the loader
section (object table, object page table, resident names, entry table), the
fixup section (fixup page table, fixup records, import module and procedure
names) and the object pages. Every table is built in file order from a list
of its fields; each offset is computed from the sizes before it.
"""

import os
import struct
import sys

MODULE_NAME = b"PAVEND"
IMPORT_MODULE = b"DOSCALLS"
PAGE = 4096

# (field, struct format): the tables' fields in file order.
MZ_HEADER = [
    ("signature", "2s"), ("last_page_bytes", "H"), ("pages", "H"), ("relocations", "H"),
    ("header_paragraphs", "H"), ("min_extra_paragraphs", "H"), ("max_extra_paragraphs", "H"),
    ("ss", "H"), ("sp", "H"), ("checksum", "H"), ("ip", "H"), ("cs", "H"),
    ("relocation_table", "H"), ("overlay", "H"), ("reserved", "32s"), ("lx_header", "I"),
]

LX_HEADER = [
    ("signature", "2s"), ("byte_order", "B"), ("word_order", "B"), ("format_level", "I"),
    ("cpu_type", "H"), ("os_type", "H"), ("module_version", "I"), ("module_flags", "I"),
    ("page_count", "I"), ("eip_object", "I"), ("eip", "I"), ("esp_object", "I"), ("esp", "I"),
    ("page_size", "I"), ("page_offset_shift", "I"),
    ("fixup_section_size", "I"), ("fixup_section_checksum", "I"),
    ("loader_section_size", "I"), ("loader_section_checksum", "I"),
    ("object_table", "I"), ("object_count", "I"), ("object_page_table", "I"),
    ("iterated_pages", "I"), ("resource_table", "I"), ("resource_count", "I"),
    ("resident_names", "I"), ("entry_table", "I"), ("directives", "I"), ("directive_count", "I"),
    ("fixup_page_table", "I"), ("fixup_records", "I"),
    ("import_modules", "I"), ("import_module_count", "I"), ("import_procedures", "I"),
    ("page_checksums", "I"), ("data_pages", "I"), ("preload_pages", "I"),
    ("nonresident_names", "I"), ("nonresident_names_size", "I"),
    ("nonresident_names_checksum", "I"), ("auto_data_object", "I"),
    ("debug_info", "I"), ("debug_info_size", "I"),
    ("instance_preload_pages", "I"), ("instance_demand_pages", "I"), ("heap_size", "I"),
    ("reserved", "24s"),        # the header's rest, to 0C4h as linkers lay it out
]

OBJECT_ENTRY = [
    ("virtual_size", "I"), ("base", "I"), ("flags", "I"),
    ("page_table_index", "I"), ("page_count", "I"), ("reserved", "I"),
]

PAGE_ENTRY = [("data_offset", "I"), ("data_size", "H"), ("flags", "H")]

# A 32-bit offset fixup to an import by ordinal, from a module numbered in a
# byte; an ordinal below 256 fits a byte too.
FIXUP_RECORD = [("source", "B"), ("target", "B"), ("page_offset", "h"), ("module", "B")]

CPU_386 = 2
OS_OS2 = 1
MODULE_NO_INTERNAL_FIXUPS = 0x0010
MODULE_WINDOW_COMPATIBLE = 0x0200       # a text-mode program that runs in a window too
OBJECT_READ, OBJECT_WRITE, OBJECT_EXECUTE, OBJECT_32_BIT = 0x0001, 0x0002, 0x0004, 0x2000
PAGE_LEGAL = 0
SOURCE_32_BIT_OFFSET = 0x07
TARGET_IMPORT_ORDINAL, TARGET_8_BIT_ORDINAL = 0x01, 0x80

STUB_MESSAGE = b"PAVEND.EXE is the OS/2 program; under DOS, run PAVENDOS.EXE.\r\n$"


def stub_code(message):
    """The DOS program: DS = CS, print the $-ended message at offset message
    of the image with INT 21h service 9, end with status 1."""
    return (b"\x0e\x1f"                              # push cs; pop ds
            + b"\xba" + struct.pack("<H", message)   # mov dx, message
            + b"\xb4\x09\xcd\x21"                    # mov ah, 9; int 21h
            + b"\xb8\x01\x4c\xcd\x21")                # mov ax, 4C01h; int 21h


def pack(fields, **values):
    """The fields packed in order; a field not given is zero."""
    out = b""
    for name, form in fields:
        value = values.pop(name, b"" if form.endswith("s") else 0)
        out += struct.pack("<" + form, value)
    assert not values, "unknown fields %s" % sorted(values)
    return out


def size_of(fields):
    return struct.calcsize("<" + "".join(form for _, form in fields))


class Elf:
    """The parts of a 32-bit little-endian x86 ELF executable that matter here."""

    def __init__(self, data):
        assert data[:4] == b"\x7fELF" and data[4] == 1 and data[5] == 1, "not a 32-bit LE ELF"
        (machine,) = struct.unpack_from("<H", data, 18)
        assert machine == 3, "not an i386 ELF"
        self.entry, phoff, shoff = struct.unpack_from("<III", data, 24)
        phentsize, phnum, shentsize, shnum, shstrndx = struct.unpack_from("<HHHHH", data, 42)
        self.segments = []
        for i in range(phnum):
            kind, offset, vaddr, _, filesz, memsz, flags, _ = struct.unpack_from(
                "<8I", data, phoff + i * phentsize)
            if kind == 1 and memsz > 0:     # PT_LOAD
                self.segments.append(dict(base=vaddr, size=memsz, flags=flags,
                                          data=data[offset:offset + filesz]))
        sections = [struct.unpack_from("<10I", data, shoff + i * shentsize) for i in range(shnum)]
        names = sections[shstrndx][4]
        self.sections = {}
        for name, _, _, addr, offset, size, _, _, _, _ in sections:
            end = data.index(b"\0", names + name)
            self.sections[data[names + name:end].decode()] = dict(
                addr=addr, data=data[offset:offset + size])

    def segment_at(self, addr):
        """The 1-based number of the segment that holds addr."""
        for n, s in enumerate(self.segments, 1):
            if s["base"] <= addr < s["base"] + s["size"]:
                return n
        raise AssertionError("no segment holds %#x" % addr)


def stub():
    """The DOS part of the file; the LX header follows it."""
    header_size = size_of(MZ_HEADER)
    image = stub_code(len(stub_code(0))) + STUB_MESSAGE
    image += b"\0" * (-len(image) % 16)
    size = header_size + len(image)
    # The stack: 256 bytes above the image.
    header = pack(MZ_HEADER, signature=b"MZ", last_page_bytes=size % 512,
                  pages=(size + 511) // 512, header_paragraphs=header_size // 16,
                  min_extra_paragraphs=16, max_extra_paragraphs=16,
                  ss=len(image) // 16, sp=256, relocation_table=header_size,
                  lx_header=size)
    return header + image


def object_tables(elf):
    """The object table, the object page table and the pages' bytes."""
    objects = pages = b""
    data = b""
    index = 1
    for s in elf.segments:
        assert s["base"] % PAGE == 0, "objects start on pages"
        flags = OBJECT_32_BIT | OBJECT_READ
        flags |= (OBJECT_WRITE if s["flags"] & 2 else 0) | (OBJECT_EXECUTE if s["flags"] & 1 else 0)
        count = (len(s["data"]) + PAGE - 1) // PAGE
        objects += pack(OBJECT_ENTRY, virtual_size=s["size"], base=s["base"], flags=flags,
                        page_table_index=index, page_count=count)
        for p in range(count):
            piece = s["data"][p * PAGE:(p + 1) * PAGE]
            pages += pack(PAGE_ENTRY, data_offset=len(data), data_size=len(piece), flags=PAGE_LEGAL)
            data += piece
        s["first_page"] = index
        index += count
    return objects, pages, data, index - 1


def fixups(elf, page_count):
    """The fixup page table and the fixup records, one record per import slot."""
    slots = elf.sections[".doscalls"]
    assert slots["addr"] % 4 == 0 and len(slots["data"]) % 4 == 0, "slots are aligned words"
    by_page = {}
    for i in range(0, len(slots["data"]), 4):
        (ordinal,) = struct.unpack_from("<I", slots["data"], i)
        segment = elf.segments[elf.segment_at(slots["addr"] + i) - 1]
        offset = slots["addr"] + i - segment["base"]
        small = ordinal < 256
        record = pack(FIXUP_RECORD, source=SOURCE_32_BIT_OFFSET,
                      target=TARGET_IMPORT_ORDINAL | (TARGET_8_BIT_ORDINAL if small else 0),
                      page_offset=offset % PAGE, module=1)
        record += struct.pack("<B" if small else "<H", ordinal)
        page = segment["first_page"] + offset // PAGE
        by_page[page] = by_page.get(page, b"") + record
    table = records = b""
    for page in range(1, page_count + 1):
        table += struct.pack("<I", len(records))
        records += by_page.pop(page, b"")
    assert not by_page, "a slot lies beyond the object pages"
    return table + struct.pack("<I", len(records)), records


def counted(name):
    return bytes([len(name)]) + name


def main():
    with open(sys.argv[1], "rb") as f:
        elf = Elf(f.read())
    objects, page_table, page_data, page_count = object_tables(elf)
    fixup_pages, fixup_records = fixups(elf, page_count)
    resident_names = counted(MODULE_NAME) + struct.pack("<H", 0) + b"\0"
    entry_table = b"\0"
    import_modules = counted(IMPORT_MODULE)
    import_procedures = b""

    # The LX part in file order; offsets count from the LX header.
    parts = [("header", bytes(size_of(LX_HEADER))), ("object_table", objects),
             ("object_page_table", page_table), ("resident_names", resident_names),
             ("entry_table", entry_table), ("fixup_page_table", fixup_pages),
             ("fixup_records", fixup_records), ("import_modules", import_modules),
             ("import_procedures", import_procedures)]
    at = {}
    offset = 0
    for name, part in parts:
        at[name] = offset
        offset += len(part)
    lx_size = offset

    dos = stub()
    stack = elf.segment_at(elf.sections[".stack"]["addr"])
    code = elf.segment_at(elf.entry)
    header = pack(
        LX_HEADER, signature=b"LX", cpu_type=CPU_386, os_type=OS_OS2,
        module_flags=MODULE_NO_INTERNAL_FIXUPS | MODULE_WINDOW_COMPATIBLE,
        page_count=page_count,
        eip_object=code, eip=elf.entry - elf.segments[code - 1]["base"],
        esp_object=stack, esp=elf.segments[stack - 1]["size"],
        page_size=PAGE, page_offset_shift=0,
        fixup_section_size=lx_size - at["fixup_page_table"],
        loader_section_size=at["fixup_page_table"] - at["object_table"],
        object_table=at["object_table"], object_count=len(elf.segments),
        object_page_table=at["object_page_table"],
        resident_names=at["resident_names"], entry_table=at["entry_table"],
        fixup_page_table=at["fixup_page_table"], fixup_records=at["fixup_records"],
        import_modules=at["import_modules"], import_module_count=1,
        import_procedures=at["import_procedures"],
        data_pages=len(dos) + lx_size)
    assert len(header) == 0xC4
    body = header + b"".join(part for _, part in parts[1:])
    assert len(body) == lx_size
    program = dos + body + page_data
    # The size limit is kept here, where a program too large is never written.
    limit = int(sys.argv[3]) if len(sys.argv) > 3 else None
    if limit is not None and len(program) >= limit:
        sys.exit("%s would be %d bytes; it must stay under %d" % (sys.argv[2], len(program), limit))
    with open(sys.argv[2], "wb") as f:
        f.write(program)
    print("%s: %d bytes" % (os.path.basename(sys.argv[2]), len(program)))


if __name__ == "__main__":
    main()

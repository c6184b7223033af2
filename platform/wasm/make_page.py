# SPDX-License-Identifier: ISC
"""Writes the page as one file: the HTML with each script in place and the
module as base64, so that it opens from file:// with nothing beside it.
The module goes in without its custom sections (function names and the
like, which no engine needs) and compressed by zlib, which the page
undoes with the browser's DecompressionStream: half the bytes, so the page
keeps room under its limit.

    make_page.py OUT.html MODULE.wasm page.html SCRIPT.js...

page.html holds "<!-- scripts -->" where the scripts go, each in an element
of its own whose id is its file name without ".js", and "@MODULE@" where the
module's base64 goes.
"""

import base64
import os
import sys
import zlib


PAGE_LIMIT = 128 * 1024


def _leb128(data, at):
    value = shift = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, at


def without_custom_sections(module):
    """The module's sections but those of id 0, which hold no code or data."""
    assert module[:8] == b"\0asm\1\0\0\0", "not a WebAssembly module, version 1"
    kept = [module[:8]]
    at = 8
    while at < len(module):
        size, body = _leb128(module, at + 1)
        if module[at] != 0:
            kept.append(module[at:body + size])
        at = body + size
    assert at == len(module), "a section runs past the module's end"
    return b"".join(kept)


def main():
    out, module, template = sys.argv[1:4]
    with open(template, encoding="utf-8") as f:
        page = f.read()
    scripts = []
    for path in sys.argv[4:]:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        # A script's text ends at the first "</script" in it.
        assert "</script" not in text.lower(), path
        name = os.path.basename(path)[:-3]
        scripts.append('<script id="%s">\n%s</script>' % (name, text))
    with open(module, "rb") as f:
        packed = zlib.compress(without_custom_sections(f.read()), 9)
    encoded = base64.b64encode(packed).decode("ascii")
    page = page.replace("<!-- scripts -->", "\n".join(scripts)).replace("@MODULE@", encoded)
    # The page's size limit is kept here, where a page too large is never written.
    size = len(page.encode("utf-8"))
    if size > PAGE_LIMIT:
        sys.exit("%s would be %d bytes; it must stay within %d" % (out, size, PAGE_LIMIT))
    os.makedirs(os.path.dirname(out) or ".", exist_ok=True)
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write(page)
    print("%s: %d bytes" % (os.path.basename(out), size))


if __name__ == "__main__":
    main()

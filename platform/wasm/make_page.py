# SPDX-License-Identifier: ISC
"""Writes the page as one file: the HTML with each script in place and the
module as base64, so that it opens from file:// with nothing beside it.

    make_page.py OUT.html MODULE.wasm page.html SCRIPT.js...

page.html holds "<!-- scripts -->" where the scripts go, each in an element
of its own whose id is its file name without ".js", and "@MODULE@" where the
module's base64 goes.
"""

import base64
import os
import sys


PAGE_LIMIT = 128 * 1024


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
        encoded = base64.b64encode(f.read()).decode("ascii")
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

# SPDX-License-Identifier: ISC
"""The page's spreadsheet exports through LibreOffice and back: the XML
Spreadsheet 2003 file opened as it is, and the CSV opened with the import
options that keep its values as text, each written out again by headless
LibreOffice (Debian's libreoffice-calc-nogui) as CSV, whose cells must be
the ones exported: "=1+1", "007" and "1/2" as typed, quotes, commas, a
CR LF inside a question (LibreOffice keeps a cell's line break as LF),
"<", "&", a tab and 東京.

    run_libreoffice.py EXPORTS_JS

The exports are made under node by the page's own exports.js from the
records of export_cases.py.  Without soffice or node the test is skipped.
"""

import base64
import csv
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import export_cases  # noqa: E402
from tools import tool_missing  # noqa: E402

# Writes FORMAT's export of the files (JSON: [{name, bytes (base64)}]) to
# standard output: the records of each file from byte 112 until one whose
# question begins with a NUL, or the file's end.
MAKE = r"""
const fs = require("fs");
const exports_js = require(process.argv[1]);
const format = exports_js.formats[process.argv[2]];
const files = JSON.parse(fs.readFileSync(0, "utf8"));
let out = format.head, number = 0;
for (const file of files) {
    const bytes = new Uint8Array(Buffer.from(file.bytes, "base64"));
    for (let k = 0, at = 112; at + 128 <= bytes.length && bytes[at] !== 0; k++, at += 256, number++)
        out += format.row(exports_js.row(bytes, k, number + 1, file.name, k + 1), number === 0);
}
process.stdout.write(out + format.tail);
"""

# CSV import options (LibreOffice's filter options string): comma, double
# quote, UTF-8, from line 1, then either every column as text (1/2 ... 8/2)
# or the quoted fields as text (the seventh token), the page's CSV quoting
# every cell.
CASES = [
    ("XML Spreadsheet 2003", "xml", None),
    ("CSV, quoted fields as text", "csv", "CSV:44,34,76,1,,0,true"),
    ("CSV, every column as text", "csv", "CSV:44,34,76,1,1/2/2/2/3/2/4/2/5/2/6/2/7/2/8/2"),
]
WRITE_CSV = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true"
HEADER = ["Number", "Question file", "Record", "Question", "Correct answer", "Wrong answer 1",
          "Wrong answer 2", "Wrong answer 3"]


def cells(number, name, index, data):
    texts = [data[0:128]] + [data[128 + 32 * j:160 + 32 * j] for j in range(4)]
    return [str(number), name, str(index)] + [t.split(b"\0")[0].decode("shift_jis") for t in texts]


# The rows of the hard cells (the others hold bytes that a spreadsheet
# cell cannot: control characters, a lone CR), as exported.
RECORDS = export_cases.RECORDS_0
WANT = {1: cells(1, "qd0.dat", 1, RECORDS[0]), 2: cells(2, "qd0.dat", 2, RECORDS[1]),
        3: cells(3, "qd0.dat", 3, RECORDS[2]), 7: cells(7, "QDN.DAT", 1, export_cases.RECORDS_N[0])}


def main():
    exports_js = os.path.abspath(sys.argv[1])
    soffice, node = shutil.which("soffice"), shutil.which("node")
    if not soffice or not node:
        return tool_missing("%s is not installed (Debian's %s): the exports are not opened in LibreOffice"
                            % (("soffice", "libreoffice-calc-nogui") if not soffice else ("node", "nodejs")))
    files = json.dumps([{"name": name, "bytes": base64.b64encode(data).decode("ascii")}
                        for name, data in export_cases.LISTED])
    failures = 0
    with tempfile.TemporaryDirectory() as root:
        profile = "file://" + os.path.join(root, "profile")
        for name, kind, options in CASES:
            made = subprocess.run([node, "-e", MAKE, exports_js, kind], input=files.encode(),
                                  stdout=subprocess.PIPE, check=True).stdout
            source = os.path.join(root, "questions." + kind)
            with open(source, "wb") as f:
                f.write(made)
            out = os.path.join(root, "out-" + kind + str(CASES.index((name, kind, options))))
            command = [soffice, "-env:UserInstallation=" + profile, "--headless"]
            command += ["--infilter=" + options] if options else []
            command += ["--convert-to", WRITE_CSV, "--outdir", out, source]
            subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           env=dict(os.environ, HOME=root), timeout=120)
            back = os.path.join(out, "questions.csv")
            if not os.path.exists(back):
                print("FAIL: %s: LibreOffice wrote nothing" % name)
                failures += 1
                continue
            with open(back, encoding="utf-8", newline="") as f:
                rows = list(csv.reader(f))
            want = {0: HEADER}
            want.update(WANT)
            for n, row in sorted(want.items()):
                got = [cell.replace("\r\n", "\n") for cell in rows[n]] if n < len(rows) else None
                expected = [cell.replace("\r\n", "\n") for cell in row]
                ok = got == expected
                print("%s: %s: row %d comes back as exported" % ("ok" if ok else "FAIL", name, n))
                if not ok:
                    print("    got  %r\n    want %r" % (got, expected))
                    failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

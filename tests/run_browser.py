# SPDX-License-Identifier: ISC
"""The page in one browser engine (browser_test.js): headless Chromium or
Firefox ESR driven by puppeteer-core, or WebKitGTK's MiniBrowser driven by
WebKitWebDriver on an Xvfb display of its own.

    run_browser.py pavend.html NODE_MODULES [SCREENSHOT.png] [--engine chromium|firefox|webkit]

One collection, given to the page as a folder (picked and dropped), as its
loose question files (dropped), as ISO images (plain, Joliet, Rock Ridge)
and as zip archives (deflated by zip, and stored; one of 100,000 names
with a zip64 end record): each raw save must be the listing built here from
the record rules; an archive with two entries of one name lists the later,
and one whose QD0.DAT is a deflated link lists its target; a few of them
again with every Blob stream stuck, read by slices.  Then broken
images: a truncated ISO, a file that is no image at all, a zip with one
byte changed past the end record (its CRC) and a deflate bomb (stopped at
its declared size, the renderer's memory bounded), each with its line; and
an archive without the question folder, and a dropped folder that holds the
disc's folder one level down, each said where the module looked.  The
exports of a collection of cells that spreadsheets take for something else
(export_cases.py) must be the rows made in the test from its records' bytes.
The pages after the first must show the
decoded listing of their records, and a page asked for once the folder's
files (or image) have gone must say so, once.  Each page shown first must
be its listing as the engine decodes it, in place when the state says
listed; sixty collections in a row in one tab must each be listed within
seconds.  A search of a collection of its own counts the hits that the
texts give, marks them, moves across pages, finds nothing in the labels,
folds width when asked, and is cleared by the next collection.  Firefox and
WebKit are given the images alone:
no folder or drop can be handed to a page over their protocols (WebDriver
BiDi refuses a folder, WebKitWebDriver gives one as a single empty file).
NODE_MODULES is where the test set-up (npm ci from tests/web's lock file) put
puppeteer-core.  A missing browser skips the test (tools.tool_missing).
"""

import argparse
import base64
import glob
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cases import END, block, q, qfile, record  # noqa: E402
from collection import write_files  # noqa: E402
import disk_images  # noqa: E402
import drive_cases  # noqa: E402
import export_cases  # noqa: E402
import images  # noqa: E402
import run_images  # noqa: E402
from tools import tool_missing  # noqa: E402
import zip_faults  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

# Two files with a gap between them, a Shift-JIS question (あいう), three
# pages of the page's listing (500 records each), the last one crossing into
# the second file, an end record, a question of two lines (so that a page is
# not a fixed number of lines), a file that ends inside a record, and a byte
# that code page 932 leaves undefined (A0), which the UTF-8 save gives as
# U+FFFD.
KANA = b"\x82\xa0\x82\xa2\x82\xa4"
QUESTIONS = [b"q%d " % i + KANA + (b"\nline two" if i == 7 else b"") for i in range(1100)]
FIRST = [record(text, b"right%d" % i, b"w", b"x", b"y") for i, text in enumerate(QUESTIONS)]
FILES = {
    q(0): qfile(*FIRST, END, record(b"after the end")),
    q("N"): qfile(record(b"last file", b"r", b"w1\xa0", b"w2", b"w3"),
                  tail=record(b"cut short", b"right")[:128 + 5]),
    "DATA2/QUEST/README.TXT": b"not a question file",
}
BLOCKS = ([block(i + 1, text, b"right%d" % i, b"w", b"x", b"y") for i, text in enumerate(QUESTIONS)] +
          [block(1101, b"last file", b"r", b"w1\xa0", b"w2", b"w3"), block(1102, b"cut short", b"right")])
EXPECTED = b"".join(BLOCKS)
# The first page, and the pages after it as the page's Next button shows them.
FIRST_PAGE = b"".join(BLOCKS[:500])
PAGES = [b"".join(BLOCKS[500:1000]), b"".join(BLOCKS[1000:])]

# The search's collection: three pages, "needle" in questions and answers of
# each (in either case, twice in one answer), and texts that match only when
# full-width and half-width are taken alike: ＡＢＣ beside ABC, half-width
# ｶﾞｲﾄﾞ beside ガイド, ￥ beside \; before them, a text that ends in a lead
# byte alone and one of two lines, which the offsets of the hits after them
# must get past.
SEARCH_TEXTS = {2: [b"needle in the question"], 3: [None, None, b"NEEDLEneedle"],
                5: [None, None, None, None, b"cut \x81"], 6: [b"two\nlines, needle"],
                7: [None, None, None, None, b"aaaa"],
                # Texts that hold what the listing puts before an answer.
                8: [b"fake\n\n\t\x81\x9b\x81\x46pin"], 9: [None, b"x\n\t\x81\x7e\x81\x46pin"],
                10: [None, None, None, b"\x82\x60\x82\x61\x82\x62"], 20: [b"xABCx"],
                30: [b"\xb6\xde\xb2\xc4\xde"], 40: [None, None, b"\x83\x4b\x83\x43\x83\x68"],
                50: [b"cost \\100"], 60: [b"cost \x81\x8f100"], 250: [None, None, None, None, b"a needle"],
                700: [b"Needle"], 1150: [None, b"needle"]}


def search_records():
    """Each record of the search's collection as its five texts."""
    out = []
    for i in range(1200):
        texts = [b"item %d" % i, b"a%d" % i, b"b", b"c", b"d"]
        for j, text in enumerate(SEARCH_TEXTS.get(i, [])):
            if text is not None:
                texts[j] = text
        out.append(texts)
    return out


# Each engine: its executable, the others it needs, and their packages.
ENGINES = {
    "chromium": [("chromium", "chromium")],
    "firefox": [("firefox-esr", "firefox-esr")],
    "webkit": [("MiniBrowser", "webkit2gtk-driver"), ("WebKitWebDriver", "webkit2gtk-driver"),
               ("Xvfb", "xvfb")],
}


def find(tool):
    """A tool's path, or None: MiniBrowser is in WebKitGTK's library folder."""
    if tool == "MiniBrowser":
        found = sorted(glob.glob("/usr/lib/*/webkit2gtk-4.1/MiniBrowser") +
                       glob.glob("/usr/lib/*/webkitgtk-6.0/MiniBrowser"))
        return found[0] if found else None
    return shutil.which(tool)


def start_display():
    """An Xvfb server on a display number it chooses itself (so that tests
    run side by side never meet): the process and its DISPLAY."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                               "-nolisten", "tcp"], pass_fds=[write],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            break
        number += chunk
    os.close(read)
    if not number.strip():
        server.kill()
        server.wait()
        raise RuntimeError("Xvfb did not start")
    return server, ":" + number.decode().strip()


def zip_with(tool_args, folder, image):
    subprocess.run(["zip", "-q", "-r"] + tool_args + [image, "."], cwd=folder, check=True)
    return image


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("page")
    parser.add_argument("node_modules")
    parser.add_argument("screenshot", nargs="?")
    parser.add_argument("--engine", choices=sorted(ENGINES), default="chromium")
    args = parser.parse_args()
    page, node_modules = os.path.abspath(args.page), os.path.abspath(args.node_modules)
    screenshot = os.path.abspath(args.screenshot) if args.screenshot else None
    tools = {}
    for tool, package in [("node", "nodejs")] + ENGINES[args.engine] + [("genisoimage", "genisoimage"),
                                                                        ("zip", "zip")]:
        tools[tool] = find(tool)
        if tools[tool] is None:
            return tool_missing("%s is not installed (Debian's %s): the page is not tested in %s"
                                % (tool, package, args.engine))
    if not os.path.isdir(os.path.join(node_modules, "puppeteer-core")):
        return tool_missing("puppeteer-core is not in %s: the set-up test installs it" % node_modules)
    with tempfile.TemporaryDirectory() as root:
        folder = os.path.join(root, "disc")
        write_files(folder, FILES)
        expected = os.path.join(root, "expected.txt")
        with open(expected, "wb") as f:
            f.write(EXPECTED)
        pages = [base64.b64encode(page).decode("ascii") for page in PAGES]
        first = base64.b64encode(FIRST_PAGE).decode("ascii")
        sources = [{"name": "folder", "folder": folder}]
        for kind in ("iso", "joliet", "rockridge"):
            sources.append({"name": kind + " image",
                            "image": images.pack(folder, kind, os.path.join(root, kind + ".iso"))})
        sources.append({"name": "zip, deflated",
                        "image": zip_with([], folder, os.path.join(root, "deflated.zip"))})
        sources.append({"name": "zip, stored",
                        "image": zip_with(["-0"], folder, os.path.join(root, "stored.zip"))})
        # Disk images whose files lie in pieces of the image: a D88's sectors
        # stored out of order, a FAT16 whose clusters each lie apart from the
        # next; each of two collections.
        big = os.path.join(root, "big")
        write_files(big, run_images.BIG)
        big_out = os.path.join(root, "big.txt")
        with open(big_out, "wb") as f:
            f.write(run_images.BIG_OUT)
        for kind in ("d88", "fat16-fragmented"):
            if disk_images.missing_tool(kind):
                return tool_missing("%s is not installed (Debian's dosfstools and mtools)"
                                    % disk_images.missing_tool(kind))
            sources.append({"name": kind + " image",
                            "image": disk_images.pack(folder, kind, os.path.join(root, "disc." + kind))})
            sources.append({"name": kind + " image of another collection", "expected": big_out,
                            "first": base64.b64encode(run_images.BIG_OUT).decode("ascii"),
                            "image": disk_images.pack(big, kind, os.path.join(root, "big." + kind))})
        # Dropped on the page: the folder, and the loose question files.
        sources.append({"name": "folder dropped", "drop": [folder]})
        sources.append({"name": "question files dropped",
                        "drop": [os.path.join(folder, q(0)), os.path.join(folder, q("N"))]})
        # Parts far smaller than the files, each listed by a run of its own.
        sources.append({"name": "folder, read a slice at a time", "folder": folder, "slices": True})
        sources.append({"name": "joliet image, read a slice at a time",
                        "image": sources[2]["image"], "slices": True})
        d88_big = next(s for s in sources if s["name"] == "d88 image of another collection")
        sources.append(dict(d88_big, name="d88 image of another collection, read a slice at a time",
                            slices=True))
        # The image ends inside its directories.
        truncated = os.path.join(root, "truncated.iso")
        with open(sources[1]["image"], "rb") as f:
            head = f.read(18 * 2048)
        with open(truncated, "wb") as f:
            f.write(head)
        not_image = os.path.join(root, "notes.iso")
        with open(not_image, "wb") as f:
            f.write(b"just some text\n" * 4000)
        # Two entries of one name: the later one is listed, as unpacking leaves it.
        later = os.path.join(root, "later.txt")
        with open(later, "wb") as f:
            f.write(block(1, b"the later one"))
        later_first = base64.b64encode(block(1, b"the later one")).decode("ascii")
        sources.append({"name": "zip, QD0.DAT twice", "expected": later, "first": later_first,
                        "image": zip_faults.zip_of(os.path.join(root, "twice.zip"),
                                                   [(q(0), qfile(record(b"the earlier one"))),
                                                    (q(0), qfile(record(b"the later one")))])})
        # QD0.DAT a link whose entry is deflated: the page inflates it for
        # the walk, which then runs again.
        sources.append({"name": "zip, QD0.DAT a deflated link", "expected": later, "first": later_first,
                        "image": zip_faults.linked(
            os.path.join(root, "linked.zip"), {"REAL/QD0.DAT": qfile(record(b"the later one"))},
            b"../../REAL/" + b"./" * 200 + b"QD0.DAT")})
        # 100,000 names before the collection's: counted in a zip64 end
        # record, and the whole directory read.
        sources.append({"name": "zip of 100,000 names", "renderer_mib": 256,
                        "image": zip_faults.crowded(os.path.join(root, "crowded.zip"), FILES)})
        # A byte after the end record, which the lister never reads, changed:
        # the CRC-32 covers it.
        data = FILES[q(0)]
        at = len(data) - 10
        changed = data[:at] + bytes([data[at] ^ 1]) + data[at + 1:]
        crc = zip_faults.changed_byte(os.path.join(root, "crc.zip"), data, at)
        bomb = zip_faults.bomb(os.path.join(root, "bomb.zip"), data)
        broken = [{"name": "truncated ISO", "image": truncated,
                   "error": ["pavend: truncated.iso: ", "the image ends at byte 36864"]},
                  {"name": "not an image", "image": not_image,
                   "error": ["pavend: notes.iso: not an ISO 9660 image, a disk image or a zip archive\n"]},
                  {"name": "zip, one byte changed", "image": crc,
                   "error": ["pavend: crc.zip: %s: bad CRC 0x%08x, should be 0x%08x\n"
                             % (q(0), zlib.crc32(changed), zlib.crc32(data))]},
                  {"name": "deflate bomb", "image": bomb, "renderer_mib": 256, "seconds": 5,
                   "error": ["pavend: bomb.zip: %s: inflates past its declared size of %d bytes\n"
                             % (q(0), len(data))]}]
        # No question files: a complete, empty listing that says where it looked.
        elsewhere = os.path.join(root, "elsewhere")
        write_files(elsewhere, {"DATA2/QUESTS/QD0.DAT": FILES[q(0)]})
        # The disc's folder one level down, dropped: the folders are read as
        # the walk asks for them, and the line says where the collection is.
        wrapper = os.path.join(root, "wrapper")
        write_files(wrapper, {"disc/" + q(0): FILES[q(0)]})
        empty = [{"name": "nothing found", "image": zip_with([], elsewhere,
                                                           os.path.join(root, "elsewhere.zip")),
                  "summary": "Nothing listed: no folder quest in elsewhere.zip/DATA2."},
                 {"name": "nothing found, one level down, dropped", "drop": [wrapper],
                  "summary": "Nothing listed: no folder data2/quest in wrapper, but wrapper/disc holds one."}]
        # Listed, then taken away before the next page is shown, or before
        # a save: a question file of a folder, or the whole image.
        gone_folder = os.path.join(root, "gone")
        write_files(gone_folder, FILES)
        gone_image = os.path.join(root, "gone.zip")
        shutil.copyfile(sources[5]["image"], gone_image)
        gone = [{"name": "folder gone", "folder": gone_folder, "remove": os.path.join(gone_folder, q(0)),
                 "error": "pavend: Q:\\data2\\quest\\qd0.dat: ",
                 "line": "pavend: gone: the files can no longer be read; choose the collection again\n"},
                {"name": "image gone", "image": gone_image, "remove": gone_image,
                 "line": "pavend: gone.zip: the files can no longer be read; choose the collection again\n"}]
        # One tab given one collection after another: folders where the
        # engine can be given them, else images, each a copy of its own.
        series = []
        for n in range(60):
            if args.engine == "chromium":
                place = os.path.join(root, "series", str(n))
                write_files(place, FILES)
                series.append({"name": "folder %d of 60" % (n + 1), "folder": place, "first": first})
            else:
                given = sources[1 if n % 2 else 4]["image"]
                place = os.path.join(root, "series-%d%s" % (n, os.path.splitext(given)[1]))
                shutil.copyfile(given, place)
                series.append({"name": "image %d of 60" % (n + 1), "image": place, "first": first})
        drive_rows = []
        for n, row in enumerate(drive_cases.ROWS):
            for kind in row["bodies"]:
                if kind not in ("zip", "rockridge"):
                    continue
                place = os.path.join(root, "row%d-%s" % (n, kind))
                os.makedirs(place)
                image = drive_cases.build(row, kind, place)
                shown = os.path.basename(image).encode()
                err = (row["err"] or b"").replace(drive_cases.ORIGIN, b"\n").replace(b"@", shown)
                item = {"name": "%s (%s)" % (row["name"], kind), "image": image,
                        "errors": err.decode("latin-1")}
                if row["out"]:
                    item["expected"] = image + ".expected"
                    item["first"] = base64.b64encode(row["out"]).decode("ascii")
                    with open(item["expected"], "wb") as f:
                        f.write(row["out"])
                else:
                    item["summary"] = "Nothing listed: " + err[len(b"pavend: "):-1].decode() + "."
                    item["errors"] = ""
                drive_rows.append(item)
        # The exports, from a zip (which every engine can be given), against
        # the rows made in the test from the files' bytes.
        export_folder = os.path.join(root, "exports")
        write_files(export_folder, export_cases.FILES)
        exports = {"name": "exports", "image": zip_with([], export_folder, os.path.join(root, "exports.zip")),
                   "files": [{"name": name, "bytes": base64.b64encode(data).decode("ascii")}
                             for name, data in export_cases.LISTED]}
        # A D88 whose sector of qd0.dat's fifth record is missing: the
        # records before it, and the line.
        damaged = os.path.join(root, "damaged")
        os.makedirs(damaged)
        image = run_images.d88_changed(run_images.qd0_sector_missing)(damaged)
        c, h, r = run_images.qd0_fifth_sector(disk_images.fat_layout(os.path.join(damaged, "raw.hdm")) |
                                              {"image": os.path.join(damaged, "raw.hdm")})
        listed = run_images.many_out(3) + block(4, b"q3", b"r3")
        with open(image + ".expected", "wb") as f:
            f.write(listed)
        drive_rows.append({"name": "D88, the sector of qd0.dat's fifth record missing", "image": image,
                           "expected": image + ".expected", "first": base64.b64encode(listed).decode("ascii"),
                           "errors": "pavend: disk.d88: sector C=%d H=%d R=%d is missing\n" % (c, h, r)})
        texts = search_records()
        search_folder = os.path.join(root, "search")
        write_files(search_folder, {q(0): qfile(*(record(*t) for t in texts))})
        search = {"name": "search", "image": zip_with([], search_folder, os.path.join(root, "search.zip")),
                  "texts": [[base64.b64encode(t).decode("ascii") for t in r] for r in texts],
                  "after": sources[1]["image"]}
        downloads = os.path.join(root, "downloads")
        os.makedirs(downloads)
        for source in sources:
            source.setdefault("first", first)
        config = os.path.join(root, "config.json")
        with open(config, "w") as f:
            json.dump({"engine": args.engine, "browser": tools[ENGINES[args.engine][0][0]],
                       "driver": tools.get("WebKitWebDriver"), "page": page, "downloads": downloads,
                       "expected": expected, "pages": pages, "sources": sources, "broken": broken,
                       "empty": empty, "gone": gone, "drive_rows": drive_rows, "series": series,
                       "stalled": ["folder", "iso image", "zip, deflated", "zip, QD0.DAT a deflated link"],
                       "broken_read": "zip, one byte changed", "exports": exports,
                       "search": search,
                       "screenshot": screenshot}, f)
        env = dict(os.environ, NODE_PATH=node_modules, HOME=root)
        display = None
        if args.engine == "webkit":
            # MiniBrowser has no headless mode: a display of its own, X11 only.
            display, env["DISPLAY"] = start_display()
            env["GDK_BACKEND"] = "x11"
            env.pop("WAYLAND_DISPLAY", None)
        # In a process group of its own, so that a run that hangs goes with
        # the browser it started, before CTest's time is up.
        test = subprocess.Popen(["node", os.path.join(HERE, "web", "browser_test.js"), config],
                                env=env, start_new_session=True)
        try:
            return test.wait(timeout=240)
        except subprocess.TimeoutExpired:
            print("FAIL: the run in %s took more than 240 s" % args.engine)
            return 1
        finally:
            try:
                os.killpg(test.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            test.wait()
            if display:
                display.terminate()
                display.wait()


if __name__ == "__main__":
    sys.exit(main())

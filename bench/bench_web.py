# SPDX-License-Identifier: ISC
"""The WebAssembly build's rows of the benchmark, each beside the host pavend
on the same files (bench.py --only web, or this script alone):

    python3 bench/bench_web.py BUILD_DIR [--runs N] [--megabytes 64] [--image-megabytes 700]

  web node   the module's listing time under node (node_run.js --time,
             the run itself, not node's start) against pavend's whole run
  web page   in headless Chromium, from choosing the folder to the first
             page shown, the module's listing time in the page (its run
             without the waits for the browser's reads of the files), the
             time of those reads, and from asking for the page in the
             middle of the listing to its text laid out; the search over
             the whole collection: its first query (which lists and
             decodes the collection again), later ones, the same folding
             width, and the memory it keeps (the browser's anonymous
             memory grown once the garbage is collected, beside the text
             it says it holds)
  web image  the page listing an ISO image of about 700 MB that holds the
             collection, in a new browser each time: how far the browser's
             anonymous resident memory (all its processes) grows, at its
             highest and once its garbage is collected, both taken once
             the listing is complete and its first page shown, beside the
             listing's own size, and the times
  web saves  the page saving the folder's listing raw and then as UTF-8 right
             after it, in a new browser: how far its anonymous resident memory
             grows above what it held before the first save, until each file
             is written, beside the file's size; as downloads, then to a file
             picked (a stand-in for the picker that keeps nothing)
  web FAT16  the same for the collection on a FAT16 volume whose clusters of
             4 KiB each lie apart from the next of their file (disk_images.py
             fat16-fragmented's way): a file of 64 MB in 16,384 runs of the
             image, read by spans of it
  web size   the page file's size

The page rows need chromium and puppeteer-core, which the browser test's
set-up installs into BUILD_DIR/tests/web; without them they say so.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)


def host_ms(pavend, folder, runs):
    env = dict(os.environ, PAVEND_DRIVE_Q=folder)
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run([pavend], env=env, stdout=subprocess.DEVNULL, check=True)
        times.append((time.perf_counter() - start) * 1e3)
    return statistics.median(times)


def node_ms(module, folder, runs):
    times = []
    for _ in range(runs):
        done = subprocess.run(["node", os.path.join(SOURCE, "platform", "wasm", "node_run.js"),
                               module, "--drive", "Q=" + folder, "--time"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
        times.append(float(done.stderr.decode().split("listing ms: ")[1]))
    return statistics.median(times)


def web_rows(build, runs, scratch, make_collection, show, megabytes=64, image_megabytes=700):
    pavend = os.path.join(build, "pavend")
    module = os.path.join(build, "pavend.wasm")
    page = os.path.join(build, "web", "pavend.html")
    if not os.path.exists(module) or not os.path.exists(page):
        print("web: no pavend.wasm and web/pavend.html in %s (clang's wasm32 target is missing)"
              % build)
        return
    size = os.path.getsize(page)
    folder = tempfile.mkdtemp(dir=scratch)
    try:
        _, records = make_collection(folder, megabytes * 1024 * 1024 // 256)
        host = host_ms(pavend, folder, runs)
        listing = subprocess.run([pavend], env=dict(os.environ, PAVEND_DRIVE_Q=folder),
                                 stdout=subprocess.PIPE, check=True).stdout
        if shutil.which("node"):
            wasm = node_ms(module, folder, runs)
            show("web node %d MB, listing" % megabytes, "%.1f ms" % wasm, "pavend %.1f ms" % host,
                 "%.2fx" % (wasm / host), "")
        else:
            print("web node: node is missing")
        node_modules = os.path.join(build, "tests", "web", "node_modules")
        chromium = shutil.which("chromium")
        if not chromium or not os.path.isdir(os.path.join(node_modules, "puppeteer-core")):
            print("web page: chromium or puppeteer-core (in %s) is missing" % node_modules)
        else:
            image = None
            if image_megabytes and shutil.which("genisoimage"):
                # The collection and a file of filler, as a disc of image_megabytes.
                disc = tempfile.mkdtemp(dir=scratch)
                shutil.copytree(os.path.join(folder, "data2"), os.path.join(disc, "data2"))
                with open(os.path.join(disc, "filler.bin"), "wb") as f:
                    f.truncate(max(0, image_megabytes - megabytes) * 1024 * 1024)
                image = os.path.join(scratch, "disc.iso")
                subprocess.run(["genisoimage", "-quiet", "-J", "-R", "-o", image, disc], check=True)
                shutil.rmtree(disc)
            fragmented = None
            if shutil.which("mkfs.fat") and shutil.which("mcopy"):
                sys.path.insert(0, os.path.join(SOURCE, "tests"))
                import disk_images
                fragmented = disk_images.sized(os.path.join(scratch, "fragmented.img"), 240 << 20)
                disk_images.fragmented(fragmented, 0, 240 << 10, 4096, folder)
            config = os.path.join(scratch, "web.json")
            with open(config, "w") as f:
                json.dump({"page": page, "chromium": chromium, "folder": folder,
                           "runs": runs, "images": [i for i in (image, fragmented) if i],
                           "downloads": tempfile.mkdtemp(dir=scratch)}, f)
            done = subprocess.run(["node", os.path.join(HERE, "web_timing.js"), config],
                                  env=dict(os.environ, NODE_PATH=node_modules),
                                  stdout=subprocess.PIPE, check=True)
            result = json.loads(done.stdout)
            first = statistics.median(r["first_page_ms"] for r in result["folder"])
            in_page = statistics.median(r["listing_ms"] for r in result["folder"])
            reading = statistics.median(r["reading_ms"] for r in result["folder"])
            spread = "%.0f-%.0f" % (min(r["listing_ms"] for r in result["folder"]),
                                    max(r["listing_ms"] for r in result["folder"]))
            show("web page %d MB folder, listing" % megabytes, "%.0f ms" % in_page,
                 "pavend %.1f ms" % host, "%.2fx (%s ms)" % (in_page / host, spread),
                 "must <= 3.0x")
            show("web page %d MB folder, reading" % megabytes, "%.0f ms" % reading, "", "", "")
            show("web page %d MB folder, first page" % megabytes, "%.0f ms" % first, "", "",
                 "must <= 1000 ms")
            middle = statistics.median(r["middle_page_ms"] for r in result["folder"])
            show("web page %d MB folder, page in the middle" % megabytes, "%.0f ms" % middle,
                 "", "(%.0f-%.0f ms)" % (min(r["middle_page_ms"] for r in result["folder"]),
                                        max(r["middle_page_ms"] for r in result["folder"])),
                 "aim <= 200 ms")
            listing_mib = len(listing) / 2 ** 20
            searches = [r["search"] for r in result["folder"]]
            for key, what, goal in (("first_ms", "first query", "must <= 1500 ms"),
                                    ("later_ms", "later query", "must <= 50 ms"),
                                    ("first_fold_ms", "first query folding width", ""),
                                    ("later_fold_ms", "later query folding width", "")):
                times = [t for r in searches for t in (r[key] if isinstance(r[key], list) else [r[key]])]
                show("web page %d MB folder, search, %s" % (megabytes, what),
                     "%.0f ms" % statistics.median(times), "",
                     "(%.0f-%.0f ms)" % (min(times), max(times)), goal)
            for held, kept, what in (("held_exact_kib", "kept_exact_kib", "memory kept"),
                                     ("held_kib", "kept_kib", "memory kept folding width too")):
                grown = statistics.median(r[kept] for r in searches) / 1024
                show("web page %d MB folder, search, %s" % (megabytes, what), "+%.1f MiB" % grown,
                     "listing %.1f MiB" % listing_mib, "%.2fx (text %.1f MiB)" % (
                         grown / listing_mib, statistics.median(r[held] for r in searches) / 1024), "")
            for run in result["image"]:
                megabytes_image = os.path.getsize(run["image"]) >> 20
                what_image = "ISO" if run["image"] == image else "fragmented FAT16"
                if run["state"] != "listed":
                    print("web page %s: %s" % (what_image, run["summary"]))
                for key, what in (("peak_growth_kib", "memory at its highest"),
                                  ("kept_growth_kib", "memory kept")):
                    grown = run[key] / 1024
                    show("web page %d MB %s, %s" % (megabytes_image, what_image, what), "+%.1f MiB" % grown,
                         "listing %.1f MiB" % listing_mib, "%.2fx" % (grown / listing_mib),
                         "must <= 1.0x" if key == "peak_growth_kib" else "")
                show("web page %d MB %s, listing" % (megabytes_image, what_image),
                     "%.0f ms" % run["listing_ms"], "pavend %.1f ms" % host,
                     "%.2fx" % (run["listing_ms"] / host), "")
                show("web page %d MB %s, reading" % (megabytes_image, what_image),
                     "%.0f ms" % run["reading_ms"], "", "", "")
            # The memory since before the first save, the second right after it.
            for run, what in zip(result.get("saves", []), ("raw save", "then UTF-8 save",
                                                            "raw save to a file picked",
                                                            "then UTF-8 save to a file picked")):
                grown = run["peak_growth_kib"] / 1024
                saved_mib = run["bytes"] / 2 ** 20
                show("web page %d MB folder, %s" % (megabytes, what), "+%.1f MiB" % grown,
                     "file %.1f MiB" % saved_mib, "%.2fx (%.1f s)" % (grown / saved_mib, run["ms"] / 1000),
                     "must <= 1.0x")
        show("web page size", "%.1f KiB" % (size / 1024), "", "", "must <= 128 KiB")
        print("(%d records, %d bytes of listing)" % (records, len(listing)))
    finally:
        shutil.rmtree(folder)


def main():
    sys.path.insert(0, HERE)
    import bench  # noqa: E402
    parser = argparse.ArgumentParser(description="the WebAssembly build's benchmark rows")
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--megabytes", type=int, default=64)
    parser.add_argument("--image-megabytes", type=int, default=700)
    args = parser.parse_args()
    scratch = tempfile.mkdtemp(prefix="pavend-bench-web-")
    try:
        bench.show("what", "program", "anchor", "ratio", "goal")
        web_rows(os.path.abspath(args.build), args.runs, scratch, bench.make_collection, bench.show,
                 args.megabytes, args.image_megabytes)
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()

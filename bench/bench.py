# SPDX-License-Identifier: ISC
"""pavend's speed, each figure beside its anchor, measured in the same run.

usage: python3 bench/bench.py BUILD_DIR [--runs N] [--only ROWS] [--sizes MB,...]

BUILD_DIR holds pavend and, from a GNU host build, PAVEND.EXE, PAVENDOS.EXE,
DOSFLOOR.EXE and DOSCOPY.EXE. Rows (--only takes a comma-separated list of these names):

  host      pavend / cat of the same files, to /dev/null and to a pipe, for
            collections of 1 MB, 64 MB, 256 MB and 1 GB (made under /tmp and
            deleted after), from the page cache (the files evicted and read
            back once first), and at 1 GB also cold (evicted before each
            run); peak memory of pavend from GNU time
  callgrind instructions per record of pavend and of cat (100,000 records)
  lookup    a DATA2/QUEST folder with the 21 files in upper case (200 records
            each) and 10,000 other files, against the same folder with the
            exact lower-case names; then both with qdW and qdX missing
  iso       a plain ISO 9660 image (genisoimage) against the same files in a
            folder, 64 MB and 1 GB (--iso-sizes), both evicted from the page
            cache and read back once before the timed runs
  os2       PAVEND.EXE under 2ine (built by tests/tools.py): its listing's
            processor time, 256 MB (--platform-size) less the same files
            without records, over the host's (bench/listing_time.py)
  windows   pavend.exe under Wine, the same (--windows-exe, or the build's
            PAVEND_WINDOWS_EXE)
  dos       PAVENDOS.EXE and its floor, DOSFLOOR.EXE (read and write the bytes
            as they stand), under DOSBox at two fixed settings of cycles per
            millisecond, 61,440 records, each run less an empty DOSBox start:
            the instruction cycles a record (how the time moves with the
            setting) and the microseconds of DOS calls a record (the time
            that stays); DOSCOPY.EXE (a copy through text mode) beside them
  web       the WebAssembly module under node and the browser page, beside
            pavend on the same 64 MB collection; the page's size
            (bench_web.py, which also runs alone; not in the default rows)

Times are medians of paired runs (program and anchor one after the other, in
alternating order), with the spread of the pairs' ratios (lowest to highest).
A row whose tool is missing (valgrind, GNU time, genisoimage, 2ine, wine,
dosbox) says so and is left out. Nothing here is a test: it prints figures and checks none.
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tests"))
from dosbox import run_dosbox  # noqa: E402
from listing_time import listing_rounds, os2_runner, seconds, wine_runner  # noqa: E402

SUFFIXES = "0123456789NOPQRSTUVWX"
TEXT_BYTES = list(range(0x81, 0xA0)) + list(range(0x40, 0x7F))
CAT = shutil.which("cat") or "/bin/cat"
GNU_TIME = "/usr/bin/time"


def text(rng, longest):
    # Shift-JIS-like bytes, never NUL, of a random length up to the field.
    return bytes(rng.choice(TEXT_BYTES) for _ in range(rng.randint(longest // 3, longest)))


def record_pool():
    rng = random.Random(1)
    pool = []
    for _ in range(512):
        q = text(rng, 127)
        answers = [text(rng, 31) for _ in range(4)]
        pool.append(q.ljust(128, b"\0") + b"".join(a.ljust(32, b"\0") for a in answers))
    return pool


def make_collection(folder, records, names=("data2", "quest", "qd%s.dat"), skip=""):
    """Writes about records records over the question files; returns (paths, records)."""
    pool = record_pool()
    files = [s for s in SUFFIXES if s not in skip]
    per_file = -(-records // len(files))
    quest = os.path.join(folder, names[0], names[1])
    os.makedirs(quest, exist_ok=True)
    paths = []
    for n, s in enumerate(files):
        path = os.path.join(quest, names[2] % s)
        with open(path, "wb") as f:
            f.write(b"\0" * 112)
            for start in range(0, per_file, 4096):
                f.write(b"".join(pool[(n * 7 + i) % len(pool)]
                                 for i in range(start, min(per_file, start + 4096))))
        paths.append(path)
    return paths, per_file * len(files)


def tree_files(top):
    """The files under a folder, or the file itself."""
    if not os.path.isdir(top):
        return [top]
    return [os.path.join(d, f) for d, _, names in os.walk(top) for f in names]


def evict(paths):
    """Drops the files' pages from the page cache, written back first (the
    kernel keeps dirty pages), so that the next read comes from the disk."""
    for path in paths:
        fd = os.open(path, os.O_RDONLY)
        try:
            os.fsync(fd)
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)


def read_back(paths):
    """Evicts the files and reads each back once, whole: the page cache then
    holds them as any file read whole, not as their writer left them (a file
    written in small pieces is read from the cache up to 2.3x slower)."""
    evict(paths)
    for path in paths:
        with open(path, "rb", buffering=0) as f:
            while f.read(1 << 20):
                pass


def spawn(argv, env, stdout):
    return os.posix_spawn(argv[0], argv, env, file_actions=[(os.POSIX_SPAWN_DUP2, stdout, 1)])


def wait_ok(pid, name):
    _, status = os.waitpid(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed" % name)


def timed(argv, env, sink):
    """Seconds from start to end of argv writing to /dev/null or through a pipe to cat."""
    null = os.open(os.devnull, os.O_WRONLY)
    start = time.perf_counter()
    if sink == "pipe":
        read_end, write_end = os.pipe()
        os.set_blocking(read_end, True)
        reader = os.posix_spawn(CAT, [CAT], env, file_actions=[
            (os.POSIX_SPAWN_DUP2, read_end, 0), (os.POSIX_SPAWN_DUP2, null, 1),
            (os.POSIX_SPAWN_CLOSE, write_end)])
        pid = spawn(argv, env, write_end)
        os.close(read_end)
        os.close(write_end)
        wait_ok(pid, argv[0])
        wait_ok(reader, "cat reading the pipe")
    else:
        wait_ok(spawn(argv, env, null), argv[0])
    elapsed = time.perf_counter() - start
    os.close(null)
    return elapsed


def timed_cold(argv, env, paths):
    """timed, to /dev/null, from the disk: the files evicted just before."""
    evict(paths)
    return timed(argv, env, "null")


def paired(run_program, run_anchor, runs):
    """Medians of both and the pairs' ratios: (program, anchor, ratio, lowest, highest)."""
    programs, anchors, ratios = [], [], []
    for n in range(runs):
        if n % 2:
            a = run_anchor()
            p = run_program()
        else:
            p = run_program()
            a = run_anchor()
        programs.append(p)
        anchors.append(a)
        ratios.append(p / a)
    return (statistics.median(programs), statistics.median(anchors),
            statistics.median(ratios), min(ratios), max(ratios))


def show(what, program, anchor, ratio, goal):
    print(("%-34s %-16s %-18s %-24s %s" % (what, program, anchor, ratio, goal)).rstrip())


def ratio_text(ratio, low, high):
    return "%.2fx" % ratio, "%.2f to %.2f" % (low, high)


def peak_kib(argv, env):
    """The program's peak resident size, as GNU time reports it.

    Measured through time(1), not here: a child of Python starts out as a copy
    of Python, and its peak would count Python's pages."""
    done = subprocess.run([GNU_TIME, "-f", "%M"] + argv, env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
    return int(done.stderr.split()[-1])


def host_rows(pavend, sizes, runs, scratch):
    peaks = []
    for megabytes in sizes:
        folder = tempfile.mkdtemp(dir=scratch)
        try:
            paths, records = make_collection(folder, megabytes * 1024 * 1024 // 256)
            env = dict(os.environ, PAVEND_DRIVE_Q=folder)
            # Short runs vary more; more pairs settle their median.
            pairs = max(runs, 41) if megabytes < 16 else runs
            read_back(paths)	# both then read from the page cache
            timed([pavend], env, "null")
            timed([CAT] + paths, env, "null")
            for sink, label in (("null", "/dev/null"), ("pipe", "a pipe")):
                p, a, r, low, high = paired(lambda: timed([pavend], env, sink),
                                            lambda: timed([CAT] + paths, env, sink), pairs)
                ratio, spread = ratio_text(r, low, high)
                goal = "must <= 2.0x" if megabytes >= 256 else ""
                if megabytes >= 1024 and sink == "null":
                    goal = "must <= 1.6x"
                show("host %d MB to %s, cached" % (megabytes, label), "%.1f ms" % (p * 1e3),
                     "cat %.1f ms" % (a * 1e3), ratio + " (" + spread + ")", goal)
            if megabytes >= 1024:
                p, a, r, low, high = paired(lambda: timed_cold([pavend], env, paths),
                                            lambda: timed_cold([CAT] + paths, env, paths), runs)
                ratio, spread = ratio_text(r, low, high)
                show("host %d MB to /dev/null, cold" % megabytes, "%.1f ms" % (p * 1e3),
                     "cat %.1f ms" % (a * 1e3), ratio + " (" + spread + ")", "must <= 1.1x")
            if os.path.exists(GNU_TIME):
                peaks.append((megabytes, peak_kib([pavend], env)))
        finally:
            shutil.rmtree(folder)
    for megabytes, kib in peaks:
        show("host %d MB peak memory" % megabytes, "%.2f MiB" % (kib / 1024), "", "",
             "must < 2 MiB")
    if not os.path.exists(GNU_TIME):
        print("peak memory: GNU time (%s) is missing" % GNU_TIME)


def instructions(argv, env):
    with tempfile.TemporaryDirectory() as out:
        done = subprocess.run(["valgrind", "--tool=callgrind",
                               "--callgrind-out-file=" + os.path.join(out, "callgrind.out")] + argv,
                              env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              check=True)
    for line in done.stderr.decode().splitlines():
        if "Collected" in line:
            return int(line.split()[-1])
    sys.exit("callgrind printed no count")


def callgrind_row(pavend, scratch):
    if shutil.which("valgrind") is None:
        print("instructions per record: valgrind is missing")
        return
    with tempfile.TemporaryDirectory(dir=scratch) as folder:
        paths, records = make_collection(os.path.join(folder, "q"), 100000)
        os.makedirs(os.path.join(folder, "empty"))
        env = dict(os.environ, PAVEND_DRIVE_Q=os.path.join(folder, "q"))
        empty = dict(os.environ, PAVEND_DRIVE_Q=os.path.join(folder, "empty"))
        # Less a run over no files, which counts start-up and the lookups.
        program = (instructions([pavend], env) - instructions([pavend], empty)) / records
        anchor = (instructions([CAT] + paths, env) - instructions([CAT, os.devnull], env)) / records
    show("host instructions per record", "%.0f" % program, "cat %.1f" % anchor,
         "(%d records)" % records, "must <= 90")


def crowd(folder, names, skip):
    quest = os.path.join(folder, names[0], names[1])
    os.makedirs(quest)
    for n in range(10000):
        open(os.path.join(quest, "NOTE%04d.TXT" % n), "wb").close()
    return make_collection(folder, 21 * 200, names, skip=skip)


def lookup_rows(pavend, runs, scratch):
    """DATA2/QUEST with the question files in upper case among 10,000 other
    files, against the same folder with the exact names: all 21 files, then
    with qdW and qdX missing (in both)."""
    for skip, what in (("", "21 files"), ("WX", "no qdW qdX")):
        with tempfile.TemporaryDirectory(dir=scratch) as folder:
            upper, lower = os.path.join(folder, "upper"), os.path.join(folder, "lower")
            crowd(upper, ("DATA2", "QUEST", "QD%s.DAT"), skip)
            crowd(lower, ("data2", "quest", "qd%s.dat"), skip)
            up = dict(os.environ, PAVEND_DRIVE_Q=upper)
            low = dict(os.environ, PAVEND_DRIVE_Q=lower)
            timed([pavend], up, "null")
            timed([pavend], low, "null")
            p, a, r, lo, hi = paired(lambda: timed([pavend], up, "null"),
                                     lambda: timed([pavend], low, "null"), max(runs, 41))
        ratio, spread = ratio_text(r, lo, hi)
        show("host lookup UPPER, " + what, "%.2f ms" % (p * 1e3),
             "exact %.2f ms" % (a * 1e3), ratio + " (" + spread + ")", "must <= 1.2x")


def iso_rows(pavend, sizes, runs, scratch):
    """A plain ISO 9660 image against the same files in a folder, as
    bench/bench_archive.py packs it (genisoimage, level 1 names), both evicted
    from the page cache and read back once before the timed runs."""
    if shutil.which("genisoimage") is None:
        print("ISO rows: genisoimage is missing")
        return
    for megabytes in sizes:
        with tempfile.TemporaryDirectory(dir=scratch) as top:
            folder = os.path.join(top, "drive")
            paths, _ = make_collection(folder, megabytes * 1024 * 1024 // 256)
            image = os.path.join(top, "disc.iso")
            subprocess.run(["genisoimage", "-quiet", "-o", image, folder], check=True)
            read_back([image] + paths)
            from_image = dict(os.environ, PAVEND_DRIVE_Q=image)
            from_folder = dict(os.environ, PAVEND_DRIVE_Q=folder)
            timed([pavend], from_image, "null")
            timed([pavend], from_folder, "null")
            p, a, r, lo, hi = paired(lambda: timed([pavend], from_image, "null"),
                                     lambda: timed([pavend], from_folder, "null"),
                                     max(runs, 21) if megabytes < 256 else runs)
        ratio, spread = ratio_text(r, lo, hi)
        show("host ISO %d MB / folder, read back" % megabytes, "%.1f ms" % (p * 1e3),
             "folder %.1f ms" % (a * 1e3), ratio + " (" + spread + ")", "must <= 1.15x")


# Two fixed settings, in cycles per millisecond, that DOSBox keeps up with
# (it only just keeps up at 50,000 here). A run's time is its instruction
# cycles over the setting, and the DOS calls' own time: each large read or
# write ends DOSBox's time slice, whatever the setting.
DOS_SETTINGS = (10000, 25000)


def dosbox_ms(dosbox, root, command, cycles):
    autoexec = 'mount c "%s"\nmount q "%s"\nc:\n%s' % (
        os.path.join(root, "c"), os.path.join(root, "q"), command)
    start = time.perf_counter()
    run_dosbox(dosbox, root, autoexec, cpu="core=normal\ncycles=fixed %d" % cycles,
               check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
    return (time.perf_counter() - start) * 1e3


DOS_RECORDS = 61440	# enough that DOSBox's 50 ms clock steps do not decide the figure


def dos_fit(slow, fast):
    """Instruction cycles and microseconds of DOS calls a record, from the
    times (ms a record) at the two settings: time = cycles / setting + calls."""
    low, high = DOS_SETTINGS
    cycles = (slow - fast) / (1 / low - 1 / high)
    return cycles, (slow - cycles / low) * 1e3


def dos_row(build, runs, scratch):
    """PAVENDOS.EXE and its floor DOSFLOOR.EXE (the same reads, the bytes
    written as they stand) under DOSBox at two fixed settings, DOSCOPY.EXE (a
    copy through text mode) beside them: each run less an empty DOSBox start."""
    dosbox = shutil.which("dosbox")
    names = ("PAVENDOS.EXE", "DOSFLOOR.EXE", "DOSCOPY.EXE")
    programs = [os.path.join(build, n) for n in names]
    if dosbox is None or not all(os.path.exists(p) for p in programs):
        print("DOS cycles per record: dosbox, " + ", ".join(names) + " missing")
        return
    runs = max(runs // 2, 5)
    with tempfile.TemporaryDirectory(dir=scratch) as root:
        os.makedirs(os.path.join(root, "c"))
        for p in programs:
            shutil.copy(p, os.path.join(root, "c"))
        _, records = make_collection(os.path.join(root, "q"), DOS_RECORDS)
        samples = {(c, s): [] for s in DOS_SETTINGS for c in ("",) + names}
        for n in range(runs):
            for command, setting in samples:
                line = command + " > NUL" if command else ""
                samples[command, setting].append(dosbox_ms(dosbox, root, line, setting))
    empty = {s: statistics.median(samples["", s]) for s in DOS_SETTINGS}

    def per_record(name, setting):
        return [(t - empty[setting]) / records for t in samples[name, setting]]

    # One fit from the medians, and one from each run's pair for the spread.
    fits, spreads = {}, {}
    for name in names:
        slow, fast = (per_record(name, s) for s in DOS_SETTINGS)
        fits[name] = dos_fit(statistics.median(slow), statistics.median(fast))
        spreads[name] = [dos_fit(a, b) for a, b in zip(slow, fast)]

    def spread(name, i, form):
        values = [f[i] for f in spreads[name]]
        return (form + " to " + form) % (min(values), max(values))

    program, floor = names[0], names[1]
    # The floor's own instructions are few: its figure is near zero, and a
    # ratio to it says nothing where its spread reaches zero.
    floor_low = min(f[0] for f in spreads[floor])
    ratio = "%.2fx" % (fits[program][0] / fits[floor][0]) if floor_low > 0 else "-"
    show("DOS instruction cycles per record", "%.0f (%s)" % (fits[program][0],
                                                            spread(program, 0, "%.0f")),
         "DOSFLOOR %.1f" % fits[floor][0], ratio, "must <= 2.0x")
    show("  the floor's spread", "", spread(floor, 0, "%.1f"), "", "")
    show("DOS calls, us per record", "%.2f (%s)" % (fits[program][1], spread(program, 1, "%.2f")),
         "DOSFLOOR %.2f" % fits[floor][1], "%.2fx" % (fits[program][1] / fits[floor][1]), "")
    show("  the floor's spread", "", spread(floor, 1, "%.2f"), "", "")
    show("  DOSCOPY.EXE (text-mode copy)", "", "%.0f cycles, %.2f us" % fits[names[2]], "", "")
    # The whole of a record at the setting the row once used, from the fits.
    whole = [f[0] / 50000 * 1e3 + f[1] for f in (fits[program], fits[floor])]
    show("  both at 50,000 cycles/ms", "%.2f us" % whole[0], "DOSFLOOR %.2f us" % whole[1],
         "%.2fx" % (whole[0] / whole[1]), "")
    print("  (%d records, %d runs at %s cycles/ms, empty start %s ms)" % (
        records, runs, " and ".join("%d" % s for s in DOS_SETTINGS),
        " and ".join("%.0f" % empty[s] for s in DOS_SETTINGS)))


def windows_exe(build, given):
    if given:
        return os.path.abspath(given)
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            for line in f:
                if line.startswith("PAVEND_WINDOWS_EXE:"):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return None


def platform_rows(build, pavend, rows, windows, megabytes, runs, scratch):
    """PAVEND.EXE under 2ine and pavend.exe under Wine, the listing's own
    processor time (the collection less the same files without records) over
    the host's."""
    full, empty = os.path.join(scratch, "full"), os.path.join(scratch, "empty")
    read_back(make_collection(full, megabytes * 1024 * 1024 // 256)[0])
    make_collection(empty, 0)
    env = dict(os.environ, PAVEND_DRIVE_Q=full, PAVEND_DRIVE_P=empty)

    def host(with_records):
        return seconds([pavend, "Q" if with_records else "P"], env)

    def row(what, run):
        run(True)
        host(True)
        o, h, r, low, high = listing_rounds(host, run, max(runs, 15))
        ratio, spread = ratio_text(r, low, high)
        show(what, "%.1f ms" % o, "host %.1f ms" % h, ratio + " (" + spread + ")",
             "must <= 1.3x")

    if "os2" in rows:
        run, missing = os2_runner(build, full, empty, scratch)
        if run is None:
            print("OS/2 listing time: " + missing)
        else:
            row("OS/2 %d MB listing time" % megabytes, run)
    if "windows" in rows:
        with wine_runner(windows, full, empty, scratch) as (run, missing):
            if run is None:
                print("Windows listing time: " + missing)
            else:
                row("Windows %d MB listing time" % megabytes, run)


def main():
    parser = argparse.ArgumentParser(description="pavend's speed beside its anchors")
    parser.add_argument("build", help="the build folder (or its pavend)")
    parser.add_argument("--runs", type=int, default=11, help="pairs of runs per row")
    parser.add_argument("--only", default="host,callgrind,lookup,iso,os2,windows,dos")
    parser.add_argument("--sizes", default="1,64,256,1024", help="host collections in MB")
    parser.add_argument("--iso-sizes", default="64,1024", help="ISO images in MB")
    parser.add_argument("--platform-size", type=int, default=256,
                        help="the collection of the os2 and windows rows in MB")
    parser.add_argument("--windows-exe", help="pavend.exe for the windows row (default: the "
                        "PAVEND_WINDOWS_EXE of BUILD_DIR's CMake cache)")
    args = parser.parse_args()
    build = args.build if os.path.isdir(args.build) else os.path.dirname(args.build)
    build = os.path.abspath(build)
    pavend = os.path.join(build, "pavend")
    rows = args.only.split(",")
    scratch = tempfile.mkdtemp(prefix="pavend-bench-")
    try:
        show("what", "pavend", "anchor", "ratio (lowest to highest)", "goal")
        if "host" in rows:
            host_rows(pavend, [int(s) for s in args.sizes.split(",")], args.runs, scratch)
        if "callgrind" in rows:
            callgrind_row(pavend, scratch)
        if "lookup" in rows:
            lookup_rows(pavend, args.runs, scratch)
        if "iso" in rows:
            iso_rows(pavend, [int(s) for s in args.iso_sizes.split(",")], args.runs, scratch)
        if "dos" in rows:
            dos_row(build, args.runs, scratch)
        if "os2" in rows or "windows" in rows:
            platform_rows(build, pavend, rows, windows_exe(build, args.windows_exe),
                          args.platform_size, args.runs, scratch)
        if "web" in rows:
            import bench_web
            bench_web.web_rows(build, min(args.runs, 5), scratch, make_collection, show)
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()

"""Times pavend against cat on a generated collection of about 64 MB.

usage: python3 bench/bench.py build/pavend [megabytes]

Both programs read the same 21 files from the page cache and write to
/dev/null, in turns, several times; the best time of each is compared.
Peak memory needs GNU time (Debian package time) at /usr/bin/time.
"""

import os
import random
import subprocess
import sys
import tempfile
import time

SUFFIXES = "0123456789NOPQRSTUVWX"
RUNS = 7


def text(rng, longest):
    # Shift-JIS-like bytes, never NUL, of a random length up to the field.
    return bytes(rng.choice(TEXT_BYTES) for _ in range(rng.randint(longest // 3, longest)))


TEXT_BYTES = list(range(0x81, 0xA0)) + list(range(0x40, 0x7F))


def make_collection(folder, megabytes):
    rng = random.Random(1)
    pool = []
    for _ in range(512):
        q = text(rng, 127)
        answers = [text(rng, 31) for _ in range(4)]
        pool.append(q.ljust(128, b"\0") + b"".join(a.ljust(32, b"\0") for a in answers))
    per_file = megabytes * 1024 * 1024 // len(SUFFIXES) // 256
    quest = os.path.join(folder, "data2", "quest")
    os.makedirs(quest)
    paths = []
    for n, s in enumerate(SUFFIXES):
        path = os.path.join(quest, "qd%s.dat" % s)
        with open(path, "wb") as f:
            f.write(b"\0" * 112)
            f.write(b"".join(pool[(n * 7 + i) % len(pool)] for i in range(per_file)))
        paths.append(path)
    return paths, per_file * len(SUFFIXES)


def timed(argv, env=None):
    null = os.open(os.devnull, os.O_WRONLY)
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, env or os.environ,
                         file_actions=[(os.POSIX_SPAWN_DUP2, null, 1)])
    _, status, usage = os.wait4(pid, 0)
    elapsed = time.perf_counter() - start
    os.close(null)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed" % argv[0])
    return elapsed


def peak_kib(argv, env):
    """The program's peak resident size, as GNU time reports it.

    Measured through time(1), not here: a child of Python starts out as a copy
    of Python, and its peak would count Python's pages."""
    done = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
    return int(done.stderr.split()[-1])


def main():
    program = os.path.abspath(sys.argv[1])
    megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 64
    cat = "/bin/cat"
    with tempfile.TemporaryDirectory() as folder:
        paths, records = make_collection(folder, megabytes)
        env = dict(os.environ, PAVEND_DRIVE_Q=folder)
        cat_times, pavend_times = [], []
        for _ in range(RUNS):
            cat_times.append(timed([cat] + paths))
            pavend_times.append(timed([program], env))
        peak = peak_kib([program], env)
    cat_best, pavend_best = min(cat_times), min(pavend_times)
    size = records * 256 / 1e6
    print("collection: %d records, %.1f MB in %d files" % (records, size, len(paths)))
    print("cat:    %.1f ms" % (cat_best * 1e3))
    print("pavend: %.1f ms" % (pavend_best * 1e3))
    print("ratio:  %.2f" % (pavend_best / cat_best))
    print("records per second: %.0f" % (records / pavend_best))
    print("peak memory: %.2f MiB" % (peak / 1024))


if __name__ == "__main__":
    main()

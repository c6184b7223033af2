# SPDX-License-Identifier: ISC
"""Runs the table of listing cases and the start-up cases against PAVEND.EXE
under the OS/2 loader 2ine, then the faults that the loader passes through
from the host.

    run_os2.py PAVEND.EXE BUILD_DIR

Each case's drives are mounted through a 2ine.cfg of its own, and the loader
runs in its own folder, where it finds its native modules.  Standard output
and standard error are in text mode, so each LF comes out as CR LF.
"""

import ctypes
import errno
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cases import CASES, START_UP, ONE, block, command_tail, qfile, q, record  # noqa: E402
from tools import find_tool, tool_missing  # noqa: E402
from collection import compare, lay_out, report, text_mode, write_files  # noqa: E402

NEXT = qfile(record(b"next file"))
NEXT_OUT = block(1, b"next file")


def loader_text(args):
    """The argument text that 2ine makes of host arguments: joined by blanks,
    each one that holds a blank or a tab in quotes."""
    out = []
    for a in args:
        if " " in a or "\t" in a:
            a = '"%s"' % a.replace("\\", "\\\\").replace("\n", "\\\n")
        out.append(a)
    return " ".join(out)


def loader_args(text):
    """Host arguments that 2ine turns into exactly this argument text."""
    if text == "":
        return []
    args = []
    for word in text.split(" "):
        if "\t" in word:
            assert len(word) >= 2 and word[0] == word[-1] == '"', \
                "2ine cannot pass %r: a tab outside quotes" % text
            word = word[1:-1]
        args.append(word)
    assert loader_text(args) == text, text
    return args


class Loader:
    def __init__(self, path, program, root):
        self.path = path
        self.program = program
        self.root = root

    def run(self, drives, args, stdout=subprocess.PIPE):
        """Runs the program with drives ({letter: folder}) mounted."""
        config = os.path.join(self.root, "config")
        os.makedirs(os.path.join(config, "2ine"), exist_ok=True)
        drives = dict(drives)
        # Something for drive C, or 2ine mounts the whole host there.
        drives.setdefault("C", os.path.join(self.root, "empty"))
        os.makedirs(drives["C"], exist_ok=True)
        with open(os.path.join(config, "2ine", "2ine.cfg"), "w") as f:
            for letter, folder in sorted(drives.items()):
                f.write("mountpoint.%s = %s\n" % (letter, folder))
        env = dict(os.environ, XDG_CONFIG_HOME=config)
        for _ in range(5):
            done = subprocess.run([self.path, self.program] + [a.encode("latin-1") for a in args],
                                  cwd=os.path.dirname(self.path), env=env, stdout=stdout,
                                  stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=60,
                                  preexec_fn=fixed_layout)
            if not (done.returncode == -signal.SIGABRT and b"lxAllocSegment" in done.stderr):
                break
        return done


def fixed_layout():
    """2ine maps its 16-bit segments at a fixed hint and aborts when address
    space randomisation has put something there first (about one start in a
    hundred), before the program runs; so randomisation is turned off where
    that is allowed, and a start that failed so is tried again."""
    ctypes.CDLL(None, use_errno=True).personality(0x0040000)     # ADDR_NO_RANDOMIZE


def check(done, status, out=None, err=b""):
    """out and err as the host writes them; None for out when it went to a file."""
    problems = []
    if done.returncode != status:
        problems.append("status %d, want %d" % (done.returncode, status))
    if out is not None:
        problems.append(compare("stdout", done.stdout, text_mode(out)))
    problems.append(compare("stderr", done.stderr, text_mode(err)))
    return "; ".join(p for p in problems if p) or None


def listing_case(loader, case):
    folders = lay_out(case, os.path.join(loader.root, "case"))
    done = loader.run(folders, loader_args(command_tail(case)))
    return check(done, case["status"], case["out"])


def queue_pipe_writer(path, data, done):
    """Writes data into the named pipe at path once something opens it to read."""
    def write():
        while not done.is_set():
            try:
                fd = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
            except OSError as e:
                if e.errno != errno.ENXIO:
                    raise
                time.sleep(0.01)
                continue
            os.write(fd, data)
            os.close(fd)
            return
    thread = threading.Thread(target=write, daemon=True)
    thread.start()
    return thread


def odd_file(loader, links=(), fifo=False):
    """Something other than a regular file as qd0.dat: passed over in silence."""
    drive = os.path.join(loader.root, "q")
    write_files(drive, {q(1): NEXT}, links)
    done_event = threading.Event()
    if fifo:
        # Should the pipe be read, its one record would be listed first.
        os.mkfifo(os.path.join(drive, q(0)))
        queue_pipe_writer(os.path.join(drive, q(0)),
                          qfile(record(b"from a pipe"), header=b"h" * 112), done_event)
    try:
        return check(loader.run({"Q": drive}, []), 0, NEXT_OUT)
    finally:
        done_event.set()


def read_error(loader):
    # Reading /proc/self/mem at the header's end fails with EIO: a real read
    # error on a regular file, in the loader's own process.
    drive = os.path.join(loader.root, "q")
    write_files(drive, {q(1): NEXT}, {q(0): "/proc/self/mem"})
    err = b"PAVEND: Q:\\data2\\quest\\qd0.dat: Input/output error\n"
    return check(loader.run({"Q": drive}, []), 1, NEXT_OUT, err)


def full_disk(loader, args=()):
    drive = os.path.join(loader.root, "q")
    write_files(drive, ONE)
    with open("/dev/full", "wb") as full:
        done = loader.run({"Q": drive}, list(args), stdout=full)
    return check(done, 1, None, b"PAVEND: standard output: No space left on device\n")


def unreadable_file(loader):
    """A question file that is there but does not open: reported, run goes on."""
    # A write-only setting of the kernel: a regular file that not even root
    # may open for reading.
    drive = os.path.join(loader.root, "q")
    write_files(drive, {q(1): NEXT}, {q(0): "/proc/sys/vm/drop_caches"})
    err = b"PAVEND: Q:\\data2\\quest\\qd0.dat: Permission denied\n"
    return check(loader.run({"Q": drive}, []), 1, NEXT_OUT, err)


FAULTS = [
    ("folder as a question file", lambda l: odd_file(l, {q(0): "."})),
    ("link to a missing file", lambda l: odd_file(l, {q(0): "missing.dat"})),
    ("device as a question file", lambda l: odd_file(l, {q(0): "/dev/zero"})),
    ("named pipe as a question file", lambda l: odd_file(l, fifo=True)),
    ("read error reported, run goes on", read_error),
    ("a file that is there but does not open is reported", unreadable_file),
    ("full disk", full_disk),
    ("full disk after a bad drive letter", lambda l: full_disk(l, ["1"])),
]


def main():
    program = os.path.abspath(sys.argv[1])
    loader_path = find_tool("2ine", sys.argv[2])
    if loader_path is None:
        return tool_missing("2ine is missing: set PAVEND_2INE to its lx_loader, or let "
                            "../shared/tools/build-2ine build it")
    loader_path = os.path.abspath(loader_path)
    results = []
    cases = [c for c in CASES + START_UP if "os2" in c["builds"]]
    for name, test in [(c["name"], lambda l, c=c: listing_case(l, c)) for c in cases] + FAULTS:
        with tempfile.TemporaryDirectory() as root:
            try:
                results.append((name, test(Loader(loader_path, program, root))))
            except subprocess.TimeoutExpired:
                results.append((name, "hung"))
    return report(results)


if __name__ == "__main__":
    sys.exit(main())

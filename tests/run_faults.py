# SPDX-License-Identifier: ISC
"""Faults that users meet on a POSIX host: odd files in a question file's
place, standard output closed, full or gone early, and a file that fails
to read.  Each must end with the listing and status that the lister promises,
and none may hang."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cases import ONE, block, qfile, record, q  # noqa: E402
from collection import Skip, compare, run_tests, write_files  # noqa: E402

NEXT = qfile(record(b"next file"))


def run(program, root, stdout=subprocess.PIPE, ignore_sigpipe=False, close_stdout=False,
        args=()):
    return subprocess.run([program] + list(args), env=dict(os.environ, PAVEND_DRIVE_Q=root),
                          stdout=stdout, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                          timeout=30, **child_setup(ignore_sigpipe, close_stdout))


def child_setup(ignore_sigpipe=False, close_stdout=False):
    """Popen arguments for a child that ignores SIGPIPE or starts with fd 1 closed."""
    def setup():
        if ignore_sigpipe:
            signal.signal(signal.SIGPIPE, signal.SIG_IGN)
        if close_stdout:
            os.close(1)
    return dict(preexec_fn=setup, restore_signals=not ignore_sigpipe)


def check(done, status, out=None, err=b""):
    problems = []
    if done.returncode != status:
        problems.append("status %d, want %d" % (done.returncode, status))
    if out is not None:
        problems.append(compare("stdout", done.stdout, out))
    problems.append(compare("stderr", done.stderr, err))
    return "; ".join(p for p in problems if p) or None


def odd_file(program, root, links=(), fifo=False):
    """Something other than a readable regular file as qd0.dat: passed over."""
    write_files(root, {q(1): NEXT}, links)
    if fifo:
        os.mkfifo(os.path.join(root, q(0)))
    return check(run(program, root), 0, block(1, b"next file"))


def as_unprivileged_user():
    """preexec_fn arguments that run the child as nobody when the tests run as
    root, who could read a file of mode 000."""
    if os.getuid() != 0:
        return {}
    def setup():
        os.setgroups([])
        os.setgid(65534)
        os.setuid(65534)
    return dict(preexec_fn=setup)


def unreadable(program, root, folder=False):
    """qd0.dat is there but cannot be opened: a regular file is reported and
    the run goes on; a folder is passed over in silence."""
    write_files(root, {q(1): NEXT} if folder else {q(0): ONE[q(0)], q(1): NEXT})
    path = os.path.join(root, q(0))
    if folder:
        os.mkdir(path)
    os.chmod(path, 0)
    os.chmod(root, 0o755)
    # A copy that nobody may run, whatever the folders above the build allow.
    program = shutil.copy(program, os.path.join(root, "pavend"))
    done = subprocess.run([program], env=dict(os.environ, PAVEND_DRIVE_Q=root),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          stdin=subprocess.DEVNULL, timeout=30, **as_unprivileged_user())
    if folder:
        return check(done, 0, block(1, b"next file"))
    err = b"pavend: Q:\\data2\\quest\\qd0.dat (%s/DATA2/QUEST/QD0.DAT): Permission denied\n" % (
        root.encode())
    return check(done, 1, block(1, b"next file"), err)


def read_error(program, root):
    # Reading /proc/self/mem at the header's end fails with EIO: a real read
    # error on a regular file, in the lister's own process.  The line names
    # the host file too, in the spelling found.
    if not os.path.exists("/proc/self/mem"):
        return Skip("this machine has no /proc/self/mem")
    write_files(root, {q(1): NEXT}, {q(0): "/proc/self/mem"})
    err = b"pavend: Q:\\data2\\quest\\qd0.dat (%s/DATA2/QUEST/QD0.DAT): Input/output error\n" % (
        root.encode())
    return check(run(program, root), 1, block(1, b"next file"), err)


def error_in_its_place(program, root):
    """pavend > out 2>&1: the line about qd1.dat comes after all of qd0.dat's
    listing, which is longer than the output buffer, and before qd2.dat's."""
    first = [record(b"question %d" % i, b"right") for i in range(2000)]
    write_files(root, {q(0): qfile(*first), q(2): NEXT}, {q(1): "/proc/self/mem"})
    with tempfile.TemporaryFile() as both:
        done = subprocess.run([program], env=dict(os.environ, PAVEND_DRIVE_Q=root),
                              stdout=both, stderr=both, stdin=subprocess.DEVNULL, timeout=30)
        both.seek(0)
        got = both.read()
    want = (b"".join(block(i + 1, b"question %d" % i, b"right") for i in range(2000))
            + b"pavend: Q:\\data2\\quest\\qd1.dat (%s/DATA2/QUEST/QD1.DAT): Input/output error\n"
            % root.encode()
            + block(2001, b"next file"))
    problems = [compare("standard output and error", got, want)]
    if done.returncode != 1:
        problems.append("status %d, want 1" % done.returncode)
    return "; ".join(p for p in problems if p) or None


def stdout_closed(program, root):
    write_files(root, ONE)
    done = run(program, root, stdout=subprocess.DEVNULL, close_stdout=True)
    return check(done, 1, None, b"pavend: standard output: Bad file descriptor\n")


def nothing_to_write_with_stdout_closed(program, root):
    done = run(program, root, stdout=subprocess.DEVNULL, close_stdout=True)
    err = b"pavend: no folder data2/quest in %s (drive Q: is $PAVEND_DRIVE_Q)\n" % root.encode()
    return check(done, 0, None, err)


def full_disk_bad_drive(program, root):
    # The message did not get out: that is the failure to report.
    if not os.path.exists("/dev/full"):
        return Skip("this machine has no /dev/full")
    with open("/dev/full", "wb") as full:
        done = run(program, root, stdout=full, args=["1"])
    return check(done, 1, None, b"pavend: standard output: No space left on device\n")


BIG = {q(0): qfile(*[record(b"question %d" % i, b"right", b"w1", b"w2", b"w3")
                     for i in range(5000)])}
BIG_OUT_START = block(1, b"question 0", b"right", b"w1", b"w2", b"w3")


def reader_gone(program, root, ignore_sigpipe):
    """pavend | head: the listing stops quietly when the reader goes away."""
    write_files(root, BIG)
    r, w = os.pipe()
    proc = subprocess.Popen([program], env=dict(os.environ, PAVEND_DRIVE_Q=root), stdout=w,
                            stderr=subprocess.PIPE, **child_setup(ignore_sigpipe))
    os.close(w)
    first = os.read(r, 100)
    os.close(r)
    err = proc.stderr.read()
    status = proc.wait(timeout=30)
    want = 1 if ignore_sigpipe else -signal.SIGPIPE
    problems = [compare("first bytes", first[:len(BIG_OUT_START)], BIG_OUT_START)]
    if status != want:
        problems.append("status %d, want %d" % (status, want))
    problems.append(compare("stderr", err, b""))
    return "; ".join(p for p in problems if p) or None


FAULTS = [
    ("folder as a question file", lambda p, r: odd_file(p, r, {q(0): "."})),
    ("link to a missing file", lambda p, r: odd_file(p, r, {q(0): "missing.dat"})),
    ("link loop", lambda p, r: odd_file(p, r, {q(0): "QD0.DAT"})),
    ("device as a question file", lambda p, r: odd_file(p, r, {q(0): "/dev/zero"})),
    ("named pipe as a question file", lambda p, r: odd_file(p, r, fifo=True)),
    ("read error reported, run goes on", read_error),
    ("file that does not open is reported, run goes on", unreadable),
    ("folder that does not open is passed over", lambda p, r: unreadable(p, r, folder=True)),
    ("error line after the listing written before it", error_in_its_place),
    ("standard output closed", stdout_closed),
    ("standard output closed with nothing to write", nothing_to_write_with_stdout_closed),
    ("full disk after a bad drive letter", full_disk_bad_drive),
    ("reader goes away early", lambda p, r: reader_gone(p, r, False)),
    ("reader goes away with SIGPIPE ignored", lambda p, r: reader_gone(p, r, True)),
]


def main():
    program = os.path.abspath(sys.argv[1])
    return run_tests(program, FAULTS)


if __name__ == "__main__":
    sys.exit(main())

# SPDX-License-Identifier: ISC
"""Lays out a case's drives as folders, runs a program with its outputs where
a case says, checks the result the same way for every build, and reports."""

import errno
import os
import signal
import subprocess
import tempfile
import threading
import time


def write_files(folder, files, links=()):
    """files: {path: bytes}; links: {path: target}, made as symbolic links."""
    os.makedirs(folder, exist_ok=True)
    for path, data in files.items():
        full = os.path.join(folder, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
    for path, target in dict(links).items():
        full = os.path.join(folder, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        os.symlink(target, full)


def lay_out(case, root, places=True):
    """Writes each drive of case into root/<letter>, and on drive Q what the
    case puts in a question file's place; returns {letter: folder}."""
    folders = {}
    for letter, files in case["drives"].items():
        folders[letter] = os.path.join(root, letter)
        write_files(folders[letter], files)
    for path, kind in case["place"].items() if places else ():
        make_place(os.path.join(folders.setdefault("Q", os.path.join(root, "Q")), path), kind)
    return folders


# What can stand in a question file's place, beside a readable file.
LINKS = {
    "link to a folder": ".",
    "dangling link": "missing.dat",
    "device": "/dev/zero",
    # Reading it at the header's end fails with EIO: a real read error on
    # a regular file, in the reading process.
    "read error": "/proc/self/mem",
    # A kernel setting that not even root may open for reading.
    "write-only": "/proc/sys/vm/drop_caches",
}


def make_place(path, kind):
    """Makes kind at path.  A named pipe gets a writer that fills it, should
    it ever be opened, with a record that would then be listed first."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if kind not in ("mode 000", "held open", "closed folder of mode 000") and os.path.lexists(path):
        os.remove(path)
    if kind in LINKS:
        os.symlink(LINKS[kind], path)
    elif kind == "link loop":
        os.symlink(os.path.basename(path), path)
    elif kind == "folder of mode 000":
        os.mkdir(path)
    elif kind == "closed folder of mode 000":
        assert os.path.isdir(path), path    # one of the collection's own
    elif kind == "named pipe":
        os.mkfifo(path)
        threading.Thread(target=fill_pipe, args=(path,), daemon=True).start()
    else:
        # A file of the case's own, changed or used by the runner.
        assert kind in ("mode 000", "held open"), kind
        assert os.path.isfile(path), path
    if kind.endswith("mode 000"):
        os.chmod(path, 0)


def fill_pipe(path):
    record = b"h" * 112 + b"from a pipe" + b"\0" * 245
    while True:
        try:
            fd = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
        except OSError as e:
            if e.errno != errno.ENXIO:
                return      # the case is over and its folder gone
            time.sleep(0.01)
            continue
        try:
            os.write(fd, record)
        except OSError:
            pass    # its reader went away unread
        os.close(fd)
        return


def missing_place(case):
    """What this machine lacks for the case, or None."""
    needs = [LINKS.get(kind) for kind in case["place"].values()]
    needs.append(case["stdout_to"] if case["stdout_to"] not in STDOUT_MODES else None)
    lacking = [path for path in needs if path and path[0] == "/" and not os.path.exists(path)]
    return Skip("this machine has no " + lacking[0]) if lacking else None


# Where standard output can go beside a file (None) or a path such as
# /dev/full: nowhere, its descriptor closed; into the file that standard
# error goes to; a pipe whose reader takes its first bytes and goes away,
# SIGPIPE having its default action or being ignored.
STDOUT_MODES = ("closed", "with stderr", "reader gone", "reader gone, SIGPIPE ignored")


def run_program(command, root, stdout_to=None, timeout=60, setup=None, **popen):
    """Runs command with standard input empty and standard output where
    stdout_to says; returns (status, stdout, stderr).  stdout is None when
    it went elsewhere, the first bytes when its reader went away; with
    stdout_to "with stderr" it is both, and stderr is None.  setup: run in
    the child before the command."""
    ignore_sigpipe = stdout_to == "reader gone, SIGPIPE ignored"

    def child():
        if ignore_sigpipe:
            signal.signal(signal.SIGPIPE, signal.SIG_IGN)
        if stdout_to == "closed":
            os.close(1)
        if setup:
            setup()
    popen = dict(popen, stdin=subprocess.DEVNULL, preexec_fn=child,
                 restore_signals=not ignore_sigpipe)
    err_path = os.path.join(root, "stderr")
    out_path = os.path.join(root, "stdout")
    with open(err_path, "wb") as err:
        if stdout_to and stdout_to.startswith("reader gone"):
            r, w = os.pipe()
            proc = subprocess.Popen(command, stdout=w, stderr=err, **popen)
            os.close(w)
            try:
                out = os.read(r, 100)
                os.close(r)
                status = proc.wait(timeout=timeout)
            finally:
                proc.kill()
        elif stdout_to == "with stderr":
            status = subprocess.run(command, stdout=err, stderr=err, timeout=timeout,
                                    **popen).returncode
        else:
            with open(stdout_to if stdout_to not in (None, "closed") else out_path,
                      "wb") as stdout:
                status = subprocess.run(command, stdout=stdout, stderr=err, timeout=timeout,
                                        **popen).returncode
            out = read(out_path) if stdout_to is None else None
    if stdout_to == "with stderr":
        return status, read(err_path), None
    return status, out, read(err_path)


def read(path):
    with open(path, "rb") as f:
        return f.read()


# How each build writes: text-mode outputs (each LF as CR LF), and the name
# that begins its error lines, None where its standard error is not seen.
BUILDS = {
    "host": (False, b"pavend"),
    "dos": (True, None),
    "emu2": (True, b"PAVENDOS"),
    "wine": (True, b"pavend"),
    "os2": (True, b"PAVEND"),
}
OUTPUT = "standard output"


def error_line(build, case, folders):
    """The line that the build writes on standard error for case."""
    if BUILDS[build][1] is None:
        return b""
    if case["err"]:
        what, message = case["err"]
        if isinstance(message, dict):
            message = message.get(build, message["*"])
        if what != OUTPUT:
            # A question file's path in drive Q, which the host follows with
            # the file that it found there.
            path = what
            what = "Q:\\" + path.lower().replace("/", "\\")
            if build == "host":
                what += " (%s/%s)" % (folders["Q"], path)
        return b"%s: %s: %s\n" % (BUILDS[build][1], what.encode(), message)
    # A case may say what the Windows program writes there (wine_stderr).
    if build == "wine" and case.get("wine_stderr") is not None:
        return case["wine_stderr"]
    if build != "host" or not case["stderr"]:
        return b""
    line = case["stderr"]
    # "@L" in the expected standard error stands for the folder of drive L.
    for letter, folder in folders.items():
        line = line.replace(b"@" + letter.encode(), folder.encode())
    return line


def check(build, case, status, out, err, folders):
    """The one check of a run: its status; its standard output, where it was
    read, as the build writes the case's listing (and its error line in
    its place when both went to one file); its standard error where the
    build's is seen.  Returns the problem, or None."""
    text, _ = BUILDS[build]
    form = text_mode if text else (lambda data: data)
    want_err = form(error_line(build, case, folders))
    want = form(case["out"])[:case["cut"]]
    problems = []
    if status != case["status"]:
        problems.append("status %d, want %d" % (status, case["status"]))
    if case["stdout_to"] == "with stderr":
        at = len(form(case["out"][:case["err_at"]]))
        problems.append(compare("standard output and error", out, want[:at] + want_err + want[at:]))
    elif case["partial"] or (case["stdout_to"] or "").startswith("reader gone"):
        if not (0 < len(out) < len(want) and want.startswith(out)):
            problems.append("stdout is not a proper start of the listing (%d bytes): %r"
                            % (len(out), out[-40:]))
    elif out is not None:
        problems.append(compare("stdout", out, want))
    if err is not None and BUILDS[build][1]:
        problems.append(compare("stderr", err, want_err))
    return "; ".join(p for p in problems if p) or None


def text_mode(data):
    """What a text-mode standard output makes of data."""
    return data.replace(b"\n", b"\r\n")


class Skip(str):
    """A case's result when this machine lacks what it needs, such as
    /dev/full on a BSD: the reason, in place of a problem."""


def report(results):
    """results: [(name, problem or Skip or None)]; prints them and returns the
    exit status.  A skipped case fails only when PAVEND_REQUIRE_ALL_TESTS is set."""
    skipped = [(n, p) for n, p in results if isinstance(p, Skip)]
    failed = [(n, p) for n, p in results if p and not isinstance(p, Skip)]
    for name, why in skipped:
        print("SKIP: %s: %s" % (name, why))
    for name, problem in failed:
        print("FAIL: %s: %s" % (name, problem))
    print("%d passed, %d failed, %d skipped" % (
        len(results) - len(failed) - len(skipped), len(failed), len(skipped)))
    if skipped and os.environ.get("PAVEND_REQUIRE_ALL_TESTS"):
        print("skipped cases fail, as PAVEND_REQUIRE_ALL_TESTS is set")
        return 1
    return 1 if failed else 0


def compare(what, got, want):
    if got == want:
        return None
    at = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
    return "%s differs at byte %d (got %d bytes, want %d): got %r, want %r" % (
        what, at, len(got), len(want), got[max(0, at - 20):at + 20],
        want[max(0, at - 20):at + 20])


def run_tests(program, tests):
    """tests: [(name, test(program, root))], each in a folder of its own;
    returns the exit status of report()."""
    results = []
    for name, test in tests:
        with tempfile.TemporaryDirectory() as root:
            try:
                results.append((name, test(program, root)))
            except subprocess.TimeoutExpired:
                results.append((name, "hung"))
    return report(results)

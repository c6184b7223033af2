# SPDX-License-Identifier: ISC
"""Runs the table of listing cases against pavend.exe under Wine, then the
faults that only Windows meets or shows differently.

One throwaway WINEPREFIX and one wineserver serve the whole run.  Each case's
drives become drive letters through links in the prefix's dosdevices folder,
so Windows' own path handling resolves them.  Outputs are read from files,
since Wine's helper processes can keep a pipe open.
"""

import contextlib
import functools
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cases import CASES, ONE, block, q, qfile, record  # noqa: E402
from tools import tool_missing  # noqa: E402
from wine_env import stray_files, wine_session  # noqa: E402
from collection import compare, lay_out, report, text_mode, write_files  # noqa: E402


@contextlib.contextmanager
def drive_q(env, root, files, links=()):
    """Drive Q holds files (and symbolic links) while the block runs."""
    folder = os.path.join(root, "fault")
    write_files(folder, files, links)
    link = os.path.join(env["WINEPREFIX"], "dosdevices", "q:")
    os.symlink(folder, link)
    try:
        yield folder
    finally:
        os.unlink(link)
        shutil.rmtree(folder, ignore_errors=True)


def run_to_files(wine, program, root, env, args=(), both=False):
    """Runs the program with its outputs in files (one file when both);
    returns (status, stdout, stderr)."""
    paths = [os.path.join(root, "out"), os.path.join(root, "err")]
    with open(paths[0], "wb") as out, open(paths[1], "wb") as err:
        done = subprocess.run([wine, program] + list(args), env=env, stdout=out,
                              stderr=out if both else err, stdin=subprocess.DEVNULL, timeout=120)
    got = []
    for path in paths:
        with open(path, "rb") as f:
            got.append(f.read())
    return done.returncode, got[0], got[1]


def checked(status, want_status, problems):
    if status != want_status:
        problems.append("status %d, want %d" % (status, want_status))
    return "; ".join(p for p in problems if p) or None


NEXT = qfile(record(b"next file"))


def reader_gone(wine, program, root, env):
    """pavend.exe | head: a closed pipe ends the listing quietly, status 1."""
    many = {q(0): qfile(*[record(b"question %d" % i, b"r") for i in range(20000)])}
    with drive_q(env, root, many):
        r, w = os.pipe()
        with open(os.path.join(root, "err"), "wb") as err:
            proc = subprocess.Popen([wine, program], env=env, stdout=w, stderr=err,
                                    stdin=subprocess.DEVNULL)
            os.close(w)
            first = os.read(r, 100)
            os.close(r)
            status = proc.wait(timeout=120)
        with open(os.path.join(root, "err"), "rb") as f:
            err = f.read()
    start = text_mode(block(1, b"question 0", b"r") + block(2, b"question 1", b"r"))[:len(first)]
    return checked(status, 1, [compare("first bytes", first, start), compare("stderr", err, b"")])


def full_disk(wine, program, root, env):
    """Any other write error is still reported."""
    with drive_q(env, root, ONE), open("/dev/full", "wb") as full:
        done = subprocess.run([wine, program], env=env, stdout=full, stderr=subprocess.PIPE,
                              stdin=subprocess.DEVNULL, timeout=120)
    want = text_mode(b"pavend: standard output: No space left on device\n")
    return checked(done.returncode, 1, [compare("stderr", done.stderr, want)])


def held_file(wine, program, root, env):
    """qd0.dat held open by another program: reported, and the run goes on."""
    helper = os.path.join(os.path.dirname(program), "hold_open.exe")
    if not os.path.exists(helper):
        return "%s is missing (the Windows build makes it)" % helper
    with drive_q(env, root, {q(0): ONE[q(0)], q(1): NEXT}):
        hold = subprocess.Popen([wine, helper, "Q:\\DATA2\\QUEST\\QD0.DAT"], env=env,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            line = hold.stdout.readline()
            if line.strip() != b"held":
                return "hold_open did not hold the file (%r)" % line
            status, out, err = run_to_files(wine, program, root, env)
        finally:
            hold.stdin.close()
            hold.wait(timeout=60)
    want = text_mode(b"pavend: Q:\\data2\\quest\\qd0.dat: Permission denied\n")
    return checked(status, 1, [compare("stdout", out, text_mode(block(1, b"next file"))),
                               compare("stderr", err, want)])


def error_in_its_place(wine, program, root, env):
    """Both outputs to one file: the line about qd1.dat (a link to
    /proc/self/mem, which fails to read) follows qd0.dat's whole listing,
    longer than the output buffer."""
    first = [record(b"question %d" % i, b"right") for i in range(2000)]
    with drive_q(env, root, {q(0): qfile(*first), q(2): NEXT}, {q(1): "/proc/self/mem"}):
        status, got, _ = run_to_files(wine, program, root, env, both=True)
    before = text_mode(b"".join(block(i + 1, b"question %d" % i, b"right") for i in range(2000)))
    after = text_mode(block(2001, b"next file"))
    line = got[len(before):len(got) - len(after)]
    problems = [compare("listing before the line", got[:len(before)], before),
                compare("listing after the line", got[len(got) - len(after):], after)]
    if not (line.startswith(b"pavend: Q:\\data2\\quest\\qd1.dat: ") and line.endswith(b"\r\n")
            and line.count(b"\n") == 1):
        problems.append("the line between is %r" % line[:200])
    return checked(status, 1, problems)


FAULTS = [
    ("reader goes away early", reader_gone),
    ("full disk", full_disk),
    ("file held open by another program", held_file),
    ("error line after the listing written before it", error_in_its_place),
]


def once_more(name, test):
    """Runs test, and once more if it fails, printing its first failure: one
    Wine start in many was seen to end with status 1 and nothing written,
    where the same program on the same input passed every other time. A fault
    of the program fails both runs."""
    problem = test()
    if problem is None:
        return None
    print("first run of %s: %s; running it again" % (name, problem))
    return test()


def run_case(wine, program, case, root, env):
    dosdevices = os.path.join(env["WINEPREFIX"], "dosdevices")
    folders = lay_out(case, os.path.join(root, "case"))
    links = []
    for letter, folder in folders.items():
        assert letter not in "CZ", "drives C and Z belong to the prefix"
        link = os.path.join(dosdevices, letter.lower() + ":")
        os.symlink(folder, link)
        links.append(link)
    try:
        out_path = os.path.join(root, "out")
        with open(out_path, "wb") as out, open(os.path.join(root, "err"), "wb") as err:
            done = subprocess.run([wine, program] + case["args"], env=dict(env, **case["env"]),
                                  stdout=out, stderr=err, stdin=subprocess.DEVNULL, timeout=120)
        with open(out_path, "rb") as f:
            got = f.read()
        with open(os.path.join(root, "err"), "rb") as f:
            err = f.read()
    finally:
        for link in links:
            os.unlink(link)
        shutil.rmtree(os.path.join(root, "case"), ignore_errors=True)
    problems = [compare("stdout", got, text_mode(case["out"]))]
    if case["wine_stderr"] is not None:
        problems.append(compare("stderr", err, text_mode(case["wine_stderr"])))
    if done.returncode != case["status"]:
        problems.append("status %d, want %d" % (done.returncode, case["status"]))
    if any(problems):
        problems.append("stderr %r" % err[:300])
    return "; ".join(p for p in problems if p) or None


def main():
    program = os.path.abspath(sys.argv[1])
    wine = shutil.which("wine")
    if wine is None or shutil.which("wineserver") is None:
        return tool_missing("wine is not installed")
    with tempfile.TemporaryDirectory() as root, wine_session(os.path.join(root, "wine")) as env:
        tests = [(c["name"], functools.partial(run_case, wine, program, c, root, env))
                 for c in CASES if "wine" in c["builds"]]
        tests += [(name, functools.partial(test, wine, program, root, env))
                  for name, test in FAULTS]
        results = [(name, once_more(name, test)) for name, test in tests]
        results.append(("Wine's files stay in its folder", stray_files(env)))
    return report(results)


if __name__ == "__main__":
    sys.exit(main())

# SPDX-License-Identifier: ISC
"""Lays out a case's drives as folders and reports results, for every runner."""

import os
import subprocess
import tempfile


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


def lay_out(case, root):
    """Writes each drive of case into root/<letter>; returns {letter: folder}."""
    folders = {}
    for letter, files in case["drives"].items():
        folders[letter] = os.path.join(root, letter)
        write_files(folders[letter], files)
    return folders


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

"""Runs the table of listing cases against the POSIX host build."""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cases import CASES  # noqa: E402
from collection import Skip, compare, lay_out, report  # noqa: E402


def run_case(program, case, root):
    if case["stdout_to"] and not os.path.exists(case["stdout_to"]):
        return Skip("this machine has no " + case["stdout_to"])
    folders = lay_out(case, root)
    env = {k: v for k, v in os.environ.items() if not k.startswith("PAVEND_DRIVE_")}
    for letter, folder in folders.items():
        if letter != case["cwd"]:
            env["PAVEND_DRIVE_" + letter] = folder
    for name, value in case["env"].items():
        for letter, folder in folders.items():
            value = value.replace("@" + letter, folder)
        env[name] = value
    cwd = folders.get(case["cwd"], root)
    stdout = open(case["stdout_to"], "wb") if case["stdout_to"] else subprocess.PIPE
    done = subprocess.run([program] + case["args"], env=env, cwd=cwd, stdout=stdout,
                          stderr=subprocess.PIPE, timeout=60)
    if case["stdout_to"]:
        stdout.close()
    problems = []
    if done.returncode != case["status"]:
        problems.append("status %d, want %d" % (done.returncode, case["status"]))
    if not case["stdout_to"]:
        problems.append(compare("stdout", done.stdout, case["out"]))
    # "@L" in the expected standard error stands for the folder of drive L too.
    want_err = case["stderr"] or b""
    for letter, folder in folders.items():
        want_err = want_err.replace(b"@" + letter.encode(), folder.encode())
    problems.append(compare("stderr", done.stderr, want_err))
    return "; ".join(p for p in problems if p) or None


def main():
    program = os.path.abspath(sys.argv[1])
    results = []
    for case in CASES:
        if "host" not in case["builds"]:
            continue
        with tempfile.TemporaryDirectory() as root:
            # Without links, so that the current folder reads as it was given.
            root = os.path.realpath(root)
            results.append((case["name"], run_case(program, case, root)))
    return report(results)


if __name__ == "__main__":
    sys.exit(main())

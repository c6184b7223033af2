"""Runs the table of listing cases against pavend.exe under Wine.

One throwaway WINEPREFIX and one wineserver serve the whole run.  Each case's
drives become drive letters through links in the prefix's dosdevices folder,
so Windows' own path handling resolves them.  Outputs are read from files,
since Wine's helper processes can keep a pipe open.
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cases import CASES  # noqa: E402
from tools import tool_missing  # noqa: E402
from collection import compare, lay_out, report, text_mode  # noqa: E402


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
            done = subprocess.run([wine, program] + case["args"], env=env, stdout=out,
                                  stderr=err, stdin=subprocess.DEVNULL, timeout=120)
        with open(out_path, "rb") as f:
            got = f.read()
    finally:
        for link in links:
            os.unlink(link)
        shutil.rmtree(os.path.join(root, "case"), ignore_errors=True)
    problems = [compare("stdout", got, text_mode(case["out"]))]
    if done.returncode != case["status"]:
        problems.append("status %d, want %d" % (done.returncode, case["status"]))
    return "; ".join(p for p in problems if p) or None


def main():
    program = os.path.abspath(sys.argv[1])
    wine = shutil.which("wine")
    if wine is None or shutil.which("wineserver") is None:
        return tool_missing("wine is not installed")
    with tempfile.TemporaryDirectory() as root:
        env = dict(os.environ, WINEPREFIX=os.path.join(root, "prefix"), WINEDEBUG="-all",
                   WINEDLLOVERRIDES="mscoree,mshtml=")
        env.pop("DISPLAY", None)
        os.makedirs(env["WINEPREFIX"])
        subprocess.run(["wineserver", "-p"], env=env, check=True)
        try:
            subprocess.run(["wineboot", "-i"], env=env, check=True, timeout=300,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            results = [(c["name"], run_case(wine, program, c, root, env))
                       for c in CASES if "wine" in c["builds"]]
        finally:
            subprocess.run(["wineserver", "-k"], env=env)
    return report(results)


if __name__ == "__main__":
    sys.exit(main())

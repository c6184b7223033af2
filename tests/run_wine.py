# SPDX-License-Identifier: ISC
"""Runs the tables of listing and fault cases against pavend.exe under Wine.

One throwaway WINEPREFIX and one wineserver serve the whole run.  Each case's
drives become drive letters through links in the prefix's dosdevices folder,
so Windows' own path handling resolves them.  Outputs are read from files,
since Wine's helper processes can keep a pipe open.

A case runs again only when it failed with a line of Wine's own on standard
error (see WINE_OWN), never on any other failure, which is the program's.
"""

import contextlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cases import CASES  # noqa: E402
from faults import FAULTS  # noqa: E402
from tools import tool_missing  # noqa: E402
from collection import check, lay_out, missing_place, report, run_program  # noqa: E402
from wine_env import stray_files, wine_session  # noqa: E402


# A line that Wine writes itself, not the program: its debug channels' errors
# ("err:module:..." or "0024:err:..."), and the loader's and server's own
# messages ("wine: could not load ...", "wineserver: ...", "wine client error").
WINE_OWN = re.compile(rb"^(?:[0-9a-f]{4}:)?(?:err|fixme):|^wine(?:server)?: |^wine client error",
                      re.M)


@contextlib.contextmanager
def held_open(wine, program, env, case):
    """Holds the case's "held open" file with no sharing while the block runs;
    yields a problem, or None."""
    paths = [p for p, kind in case["place"].items() if kind == "held open"]
    if not paths:
        yield None
        return
    helper = os.path.join(os.path.dirname(program), "hold_open.exe")
    if not os.path.exists(helper):
        yield "%s is missing (the Windows build makes it)" % helper
        return
    hold = subprocess.Popen([wine, helper, "Q:\\" + paths[0].replace("/", "\\")], env=env,
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        line = hold.stdout.readline()
        yield None if line.strip() == b"held" else "hold_open did not hold the file (%r)" % line
    finally:
        hold.stdin.close()
        hold.wait(timeout=60)


def run_case(wine, program, case, root, env):
    dosdevices = os.path.join(env["WINEPREFIX"], "dosdevices")
    folders = lay_out(case, os.path.join(root, "case"))
    links = []
    try:
        for letter, folder in folders.items():
            assert letter not in "CZ", "drives C and Z belong to the prefix"
            links.append(os.path.join(dosdevices, letter.lower() + ":"))
            os.symlink(folder, links[-1])
        with held_open(wine, program, env, case) as problem:
            if problem:
                return problem, None
            status, out, err = run_program([wine, program] + case["args"], root,
                                           case["stdout_to"], timeout=120,
                                           env=dict(env, **case["env"]))
    finally:
        for link in links:
            os.unlink(link)
        shutil.rmtree(os.path.join(root, "case"), ignore_errors=True)
    # With both outputs in one file, Wine's lines are among the listing.
    return check("wine", case, status, out, err, folders), out if err is None else err


def run_case_again_if_wine_failed(wine, program, case, root, env):
    """run_case's problem; a run that failed with a line of Wine's own on
    standard error runs once more.  A silent failure is never run again:
    it looks the same as the program's own (status 1 and nothing written is
    also how the program ends when its reader has gone)."""
    for attempt in (1, 2):
        try:
            problem, err = run_case(wine, program, case, root, env)
        except subprocess.TimeoutExpired:
            return "hung"
        if not (problem and err and WINE_OWN.search(err)) or attempt == 2:
            return problem
        print("%s: Wine failed (%s); running it once more" % (case["name"], problem))


def main():
    program = os.path.abspath(sys.argv[1])
    wine = shutil.which("wine")
    if wine is None or shutil.which("wineserver") is None:
        return tool_missing("wine is not installed")
    results = []
    with tempfile.TemporaryDirectory() as root, \
            wine_session(os.path.join(root, "wine")) as env:
        for case in [c for c in CASES + FAULTS if "wine" in c["builds"]]:
            problem = missing_place(case) or run_case_again_if_wine_failed(
                wine, program, case, root, env)
            results.append((case["name"], problem))
        results.append(("Wine's files stay in its folder", stray_files(env)))
    return report(results)


if __name__ == "__main__":
    sys.exit(main())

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
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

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
                                           env=dict(env, **case["env"]),
                                           cwd=folders.get(case["cwd"], root))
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


# What the Windows program says when it is alone in a console of its own,
# as after a double-click, before it waits for a key.
PAUSE = b"Press a key to close this window."


def screen_text(raw):
    """The text that Wine's console draws on a terminal: each cursor step
    right as a blank, its other escapes and the CRs left out."""
    raw = re.sub(rb"\x1b\[(\d*)C", lambda m: b" " * int(m.group(1) or 1), raw)
    return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", raw).replace(b"\r", b"")


def on_terminal(command, env, key_after=None, timeout=60):
    """Runs command with its three streams on a new terminal, as Wine's own
    console then draws on it; once key_after is on the screen, checks that
    the program still waits a second later, then types a key.  Returns
    (status, screen text, whether it waited)."""
    master, slave = pty.openpty()
    proc = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave, env=env,
                            start_new_session=True)
    os.close(slave)
    raw, waited, end = b"", None, time.monotonic() + timeout
    try:
        while time.monotonic() < end:
            ready, _, _ = select.select([master], [], [], 0.1)
            if ready:
                try:
                    data = os.read(master, 4096)
                except OSError:     # the terminal's last writer has gone
                    data = b""
                raw += data
                if not data:
                    break
            elif proc.poll() is not None:
                break
            if key_after and waited is None and key_after in screen_text(raw):
                time.sleep(1)
                waited = proc.poll() is None
                os.write(master, b"x")
        status = proc.wait(timeout=max(1, end - time.monotonic()))
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
        status = None
    finally:
        os.close(master)
    return status, screen_text(raw).decode(errors="replace"), waited


def console_cases(wine, program, env):
    """[(name, problem)]: started alone in its console by another Windows
    program, as a double-click starts it, the program says so as it ends and
    waits for a key; started straight from a Unix shell under Wine, also
    alone in its console but with no Windows parent, it does not wait."""
    helper = os.path.join(os.path.dirname(program), "console_alone.exe")
    nothing = "pavend: no folder \\data2\\quest on drive B:"
    if not os.path.exists(helper):
        problem = "%s is missing (the Windows build makes it)" % helper
        return [("alone in its console, it waits for a key", problem)]
    windows_path = "Z:" + program.replace("/", "\\")
    status, text, waited = on_terminal([wine, helper, windows_path, "b"], env,
                                       key_after=PAUSE)
    problems = []
    if status != 0:
        problems.append("status %s, want 0" % status)
    if not waited:
        problems.append("did not wait for a key" if waited is not None else "said nothing of its window")
    if nothing not in text.split(PAUSE.decode())[0]:
        problems.append("no nothing-found line before the pause: %r" % text[:300])
    results = [("alone in its console, it waits for a key", "; ".join(problems) or None)]
    status, text, _ = on_terminal([wine, program, "b"], env, timeout=30)
    problem = None
    if status != 0 or PAUSE.decode() in text or nothing not in text:
        problem = "status %s, screen %r" % (status, text[-300:])
    results.append(("run from a Unix shell, it does not wait", problem))
    return results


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
        results += console_cases(wine, program, env)
        results.append(("Wine's files stay in its folder", stray_files(env)))
    return report(results)


if __name__ == "__main__":
    sys.exit(main())

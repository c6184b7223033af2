# SPDX-License-Identifier: ISC
"""The OS/2 and Windows rows of bench.py: the listing's own time of
PAVEND.EXE under 2ine and of pavend.exe under Wine, over the host's.

A program's listing time is the processor time (user and system) of a run over
a collection less that of a run over the same
21 files holding no record (the median of those), so that the loader's or
Wine's start and the lookups drop out. Each round runs all four (the host's
pair and the other build's pair, in alternating order) and gives one ratio;
the row shows the medians and the lowest and highest ratio.
"""

import contextlib
import ctypes
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tests"))
from tools import find_tool  # noqa: E402


def seconds(argv, env, cwd=None, preexec=None):
    """The processor time (user and system) of argv and what it waits for,
    standard output to /dev/null: steadier than the time on the clock, as
    Wine's and 2ine's starts wait on other processes now and then."""
    with open(os.devnull, "wb") as null:
        proc = subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=null,
                                stderr=subprocess.PIPE, preexec_fn=preexec)
        _, status, usage = os.wait4(proc.pid, 0)
        err = proc.stderr.read()
        proc.stderr.close()
        proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit("%s failed (%d): %s" % (argv[-1], proc.returncode,
                                         err.decode(errors="replace")[-300:]))
    return usage.ru_utime + usage.ru_stime


def listing_rounds(host_run, other_run, runs):
    """host_run and other_run take True for the collection, False for the
    files without records. Returns (other ms, host ms, ratio, lowest, highest)."""
    t = {(run, full): [] for run in (host_run, other_run) for full in (True, False)}
    for n in range(runs):
        order = list(t)
        if n % 2:
            order.reverse()
        for run, full in order:
            t[run, full].append(run(full))
    # Each full run less the median of the runs without records: the start's
    # own noise then counts once, not twice.
    hosts = [f - statistics.median(t[host_run, False]) for f in t[host_run, True]]
    others = [f - statistics.median(t[other_run, False]) for f in t[other_run, True]]
    ratios = [o / h for o, h in zip(others, hosts)]
    return (statistics.median(others) * 1e3, statistics.median(hosts) * 1e3,
            statistics.median(ratios), min(ratios), max(ratios))


def no_randomisation():
    """2ine aborts now and then when address space randomisation has put
    something where it maps its 16-bit segments (see tests/run_os2.py)."""
    ctypes.CDLL(None, use_errno=True).personality(0x0040000)


def os2_runner(build, full, empty, scratch):
    """A run of PAVEND.EXE under 2ine, or None with the reason."""
    program = os.path.join(build, "PAVEND.EXE")
    if not os.path.exists(program):
        return None, "PAVEND.EXE is missing"
    loader = find_tool("2ine", build)
    if loader is None:
        return None, "2ine is missing"
    config = os.path.join(scratch, "2ine-config")
    os.makedirs(os.path.join(config, "2ine"), exist_ok=True)
    os.makedirs(os.path.join(scratch, "2ine-c"), exist_ok=True)
    with open(os.path.join(config, "2ine", "2ine.cfg"), "w") as f:
        f.write("mountpoint.C = %s\nmountpoint.P = %s\nmountpoint.Q = %s\n"
                % (os.path.join(scratch, "2ine-c"), empty, full))
    env = dict(os.environ, XDG_CONFIG_HOME=config)

    def run(with_records):
        return seconds([loader, program, "Q" if with_records else "P"], env,
                       cwd=os.path.dirname(loader), preexec=no_randomisation)
    return run, None


@contextlib.contextmanager
def wine_runner(program, full, empty, scratch):
    """A run of pavend.exe under Wine in a prefix of its own, or None with the reason."""
    if not program or not os.path.exists(program):
        yield None, "pavend.exe is not given (--windows-exe)"
        return
    if shutil.which("wine") is None or shutil.which("wineserver") is None:
        yield None, "wine is missing"
        return
    prefix = tempfile.mkdtemp(prefix="wine-", dir=scratch)
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    env.pop("DISPLAY", None)
    subprocess.run(["wineserver", "-p"], env=env, check=True)
    try:
        subprocess.run(["wineboot", "-i"], env=env, check=True, timeout=300,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.symlink(full, os.path.join(prefix, "dosdevices", "q:"))
        os.symlink(empty, os.path.join(prefix, "dosdevices", "p:"))

        def run(with_records):
            return seconds(["wine", program, "Q" if with_records else "P"], env)
        yield run, None
    finally:
        subprocess.run(["wineserver", "-k"], env=env)

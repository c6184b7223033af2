# SPDX-License-Identifier: ISC
"""Runs the table of listing cases against pavend.wasm under node, through
the page's own JavaScript host (platform/wasm/host.js, driven by
node_run.js), each drive a list of the files under its case's folder.

    run_wasm.py pavend.wasm

Its drives have real letters and its start-up splits the argument text as
DOS does, so it takes the cases that PAVENDOS takes, the raw argument texts
with tabs among them; its line end is LF, so the expected bytes are the
host's as they stand.  Standard error must stay empty, as it does there.
Each listing is also shown as the page shows it, a page of records at a
time, each page listed by a run of its own (node_run.js --pages): the pages
in order must be the listing, for each page size.
Then web/host_checks.js, for what only the host's own calls show.
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cases import CASES, START_UP, command_tail  # noqa: E402
from collection import compare, lay_out, report  # noqa: E402
from tools import tool_missing  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NODE_RUN = os.path.join(SOURCE, "platform", "wasm", "node_run.js")
HOST_CHECKS = os.path.join(SOURCE, "tests", "web", "host_checks.js")


# Pages of one record, each a view that begins inside its file, and of two,
# which also cross from one file to the next.
PAGE_SIZES = (1, 2)


def run_case(node, module, case, root):
    folders = lay_out(case, root)
    command = [node, NODE_RUN, module]
    for letter, folder in sorted(folders.items()):
        command += ["--drive", "%s=%s" % (letter, folder)]
    tail = ["--hex", command_tail(case).encode("latin-1").hex()]
    problems = []
    runs = [("", [], 1)]
    if case["status"] == 0 and case["out"]:
        runs.append(("pages: ", ["--pages", ",".join(map(str, PAGE_SIZES))], len(PAGE_SIZES)))
    for what, pages, times in runs:
        done = subprocess.run(command + pages + tail, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60)
        if done.returncode != case["status"]:
            problems.append("%sstatus %d, want %d" % (what, done.returncode, case["status"]))
        problems.append(compare(what + "stdout", done.stdout, case["out"] * times))
        problems.append(compare(what + "stderr", done.stderr, b""))
    return "; ".join(p for p in problems if p) or None


def main():
    module = os.path.abspath(sys.argv[1])
    if not os.path.exists(module):
        return tool_missing("%s was not built: clang cannot target wasm32 here (it needs clang "
                            "and lld)" % module)
    node = shutil.which("node")
    if node is None:
        return tool_missing("node is not installed (Debian's nodejs)")
    results = []
    for case in [c for c in CASES + START_UP if "dos" in c["builds"]]:
        with tempfile.TemporaryDirectory() as root:
            try:
                results.append((case["name"], run_case(node, module, case, root)))
            except subprocess.TimeoutExpired:
                results.append((case["name"], "hung"))
    done = subprocess.run([node, HOST_CHECKS, module], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=120)
    failed = [line for line in done.stdout.decode(errors="replace").splitlines()
              if not line.startswith("ok: ")]
    results.append(("host checks", "; ".join(failed) or None if done.returncode == 0 else
                    "; ".join(failed) or "status %d" % done.returncode))
    return report(results)


if __name__ == "__main__":
    sys.exit(main())

# SPDX-License-Identifier: ISC
"""Runs the tables of listing, start-up and fault cases against PAVEND.EXE
under the OS/2 loader 2ine, which passes the host's faults through.

    run_os2.py PAVEND.EXE BUILD_DIR

Each case's drives are mounted through a 2ine.cfg of its own, and the loader
runs in its own folder, where it finds its native modules.  Standard output
and standard error are in text mode, so each LF comes out as CR LF.
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cases import CASES, START_UP, command_tail  # noqa: E402
from faults import FAULTS  # noqa: E402
from tools import find_tool, tool_missing  # noqa: E402
from collection import check, missing_place, report, lay_out, run_program  # noqa: E402


def loader_text(args):
    """The argument text that 2ine makes of host arguments: joined by blanks,
    each one that holds a blank or a tab in quotes."""
    out = []
    for a in args:
        if " " in a or "\t" in a:
            a = '"%s"' % a.replace("\\", "\\\\").replace("\n", "\\\n")
        out.append(a)
    return " ".join(out)


def loader_args(text):
    """Host arguments that 2ine turns into exactly this argument text."""
    if text == "":
        return []
    args = []
    for word in text.split(" "):
        if "\t" in word:
            assert len(word) >= 2 and word[0] == word[-1] == '"', \
                "2ine cannot pass %r: a tab outside quotes" % text
            word = word[1:-1]
        args.append(word)
    assert loader_text(args) == text, text
    return args


class Loader:
    def __init__(self, path, program):
        self.path = path
        self.program = program

    def run(self, case, root):
        """Runs the program on case with its drives mounted; returns (status,
        stdout, stderr, folders)."""
        folders = lay_out(case, os.path.join(root, "case"))
        config = os.path.join(root, "config")
        os.makedirs(os.path.join(config, "2ine"), exist_ok=True)
        drives = dict(folders)
        # Something for drive C, or 2ine mounts the whole host there.
        drives.setdefault("C", os.path.join(root, "empty"))
        os.makedirs(drives["C"], exist_ok=True)
        with open(os.path.join(config, "2ine", "2ine.cfg"), "w") as f:
            for letter, folder in sorted(drives.items()):
                f.write("mountpoint.%s = %s\n" % (letter, folder))
        env = dict(os.environ, XDG_CONFIG_HOME=config)
        args = [a.encode("latin-1") for a in loader_args(command_tail(case))]
        return run_program([self.path, self.program] + args, root, case["stdout_to"],
                           cwd=os.path.dirname(self.path), env=env) + (folders,)


def main():
    program = os.path.abspath(sys.argv[1])
    loader_path = find_tool("2ine", sys.argv[2])
    if loader_path is None:
        return tool_missing("2ine is missing: set PAVEND_2INE to its lx_loader, or let "
                            "../shared/tools/build-2ine build it")
    loader = Loader(os.path.abspath(loader_path), program)
    results = []
    for case in [c for c in CASES + START_UP + FAULTS if "os2" in c["builds"]]:
        with tempfile.TemporaryDirectory() as root:
            try:
                results.append((case["name"], missing_place(case)
                                or check("os2", case, *loader.run(case, root))))
            except subprocess.TimeoutExpired:
                results.append((case["name"], "hung"))
    return report(results)


if __name__ == "__main__":
    sys.exit(main())

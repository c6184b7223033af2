# SPDX-License-Identifier: ISC
"""Installs the browser test's node packages into the build tree from the
lock file beside this script, once: again only when the lock file changes.

    install.py BUILD_FOLDER
"""

import filecmp
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from tools import tool_missing  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
FILES = ("package.json", "package-lock.json")


def main():
    into = os.path.abspath(sys.argv[1])
    npm = shutil.which("npm")
    if npm is None:
        return tool_missing("npm is not installed (it comes with Debian's nodejs)")
    os.makedirs(into, exist_ok=True)
    if os.path.isdir(os.path.join(into, "node_modules", "puppeteer-core")) and all(
            os.path.exists(os.path.join(into, f)) and filecmp.cmp(os.path.join(HERE, f),
                                                                  os.path.join(into, f), False)
            for f in FILES):
        print("puppeteer-core is installed in %s" % into)
        return 0
    for f in FILES:
        shutil.copyfile(os.path.join(HERE, f), os.path.join(into, f))
    done = subprocess.run([npm, "ci", "--no-audit", "--no-fund", "--ignore-scripts"], cwd=into)
    return done.returncode


if __name__ == "__main__":
    sys.exit(main())

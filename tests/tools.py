# SPDX-License-Identifier: ISC
"""Finds the test tools that no package provides.

A setting names each one (PAVEND_EMU2, PAVEND_2INE); when it is unset, the
tool is built once into the build tree from its source beside the project
(../shared/tools, or beside the checkout this one was cloned from).  As a command, `tools.py NAME BUILD_DIR` makes sure the
tool is there: the set-up step of the tests that need it.
"""

import os
import subprocess
import sys

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOOLS = {
    "emu2": ("PAVEND_EMU2", "build-emu2"),
    "2ine": ("PAVEND_2INE", "build-2ine"),
}


def tool_folders():
    """Where the tools' sources may be: beside this checkout, or beside the
    checkout it was cloned from, when that is a folder on this machine."""
    folders = [os.path.join(SOURCE, "..", "shared", "tools")]
    try:
        origin = subprocess.run(["git", "-C", SOURCE, "remote", "get-url", "origin"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    except OSError:
        # No git (a minimal system, a copy without .git): only the first place.
        return folders
    url = origin.stdout.decode(errors="replace").strip()
    if origin.returncode == 0 and os.path.isdir(url):
        folders.append(os.path.join(url, "..", "shared", "tools"))
    return folders


def find_tool(name, build_dir):
    """The tool's path, or None with a line on standard output saying why."""
    variable, script = TOOLS[name]
    path = os.environ.get(variable)
    if path:
        if os.access(path, os.X_OK):
            return path
        print("%s=%s is not an executable" % (variable, path))
        return None
    script = next((os.path.join(folder, script) for folder in tool_folders()
                   if os.path.exists(os.path.join(folder, script))), None)
    if script is None:
        print("%s is not found in %s: set %s to its path" % (
            name, " or ".join(os.path.normpath(f) for f in tool_folders()), variable))
        return None
    done = subprocess.run(["sh", script, os.path.join(os.path.abspath(build_dir), "tools", name)],
                          stdout=subprocess.PIPE)
    lines = done.stdout.decode(errors="replace").split()
    if done.returncode != 0 or not lines:
        print("%s did not build (%s); set %s to its path" % (name, script, variable))
        return None
    return lines[-1]


def tool_missing(message):
    """The exit status of a test whose tool is missing: skipped (77), unless
    PAVEND_REQUIRE_ALL_TESTS is set, as in CI, where it fails."""
    print(message)
    return 1 if os.environ.get("PAVEND_REQUIRE_ALL_TESTS") else 77


if __name__ == "__main__":
    found = find_tool(sys.argv[1], sys.argv[2])
    sys.exit(0 if found else tool_missing("%s is missing; its tests cannot run" % sys.argv[1]))

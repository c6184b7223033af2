# SPDX-License-Identifier: ISC
"""Holds README.md to the build: the figures in it that drift as the code
changes, the first steps in the order and the form a new user runs them,
and the DOSBox lines, which it runs.

    check_readme.py SOURCE_DIR BUILD_DIR PAVEND

- the sizes of PAVENDOS.EXE and PAVEND.EXE ("about N KiB now" in their
  paragraphs), to the nearest half KiB;
- the count of the contract's functions, in README.md and in the head of
  lister/platform.h, against the functions lister/platform.h declares;
- the install lines: a root form and a sudo form, each with apt-get update
  first, of the same packages, which scripts/test-all installs too, with
  clang and lld where the README promises the page; the first command after
  them, the test command after that;
- the DOSBox lines, run as they stand in a folder that holds build/ with
  PAVENDOS.EXE and the sample: the listing they leave in build/LIST.TXT is
  the host's, in CR LF.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from collection import Skip, compare, report  # noqa: E402
from dosbox import run_dosbox  # noqa: E402

NUMBERS = {"one": 1, "two": 2, "three": 3, "four": 4, "five": 5, "six": 6, "seven": 7,
           "eight": 8, "nine": 9, "ten": 10, "eleven": 11, "twelve": 12}
ROOT_INSTALL = "apt-get update && apt-get install --no-install-recommends "
SUDO_INSTALL = "sudo apt-get update && sudo apt-get install --no-install-recommends "
FIRST_COMMAND = "cmake -S . -B build && cmake --build build && "
DOSBOX_MARK = "`tests/check_readme.py` runs these lines"


def paragraph(text, start):
    """The paragraph of text that begins with start, or ""."""
    for part in re.split(r"\n\s*\n", text):
        if part.startswith(start):
            return part
    return ""


def size_figure(readme, start, path):
    """The problem with the size in the paragraph that begins with start."""
    match = re.search(r"about (\d+(?:\.5)?) KiB now", paragraph(readme, start))
    if not match:
        return "the paragraph %s gives no \"about N KiB now\"" % start
    if not os.path.exists(path):
        return Skip("%s is not built" % os.path.basename(path))
    size = os.path.getsize(path)
    if abs(float(match.group(1)) - size / 1024) > 0.25:
        return "README.md says %s is about %s KiB; it is %d bytes: write about %g KiB" % (
            os.path.basename(path), match.group(1), size, int(size / 512 + 0.5) / 2)
    return None


def function_count(readme, contract):
    """The problem with the count of the contract's functions."""
    declared = re.findall(r"^[A-Za-z][\w ]*[\s*](\w+)\([^;{]*\);$", contract, re.M)
    problems = []
    for name, text, pattern in (
            ("README.md", readme, r"the settings and the (\w+) functions"),
            ("lister/platform.h", contract, r"a few settings and (\w+) functions")):
        match = re.search(pattern, text)
        said = NUMBERS.get(match.group(1)) if match else None
        if said != len(declared):
            problems.append("%s says %s functions; lister/platform.h declares %d (%s)" % (
                name, match.group(1) if match else "no count of", len(declared),
                ", ".join(declared)))
    return "; ".join(problems) or None


def code_lines(readme):
    """The lines of the README's indented code blocks, with their numbers."""
    return [(n, line[4:]) for n, line in enumerate(readme.splitlines())
            if line.startswith("    ")]


def test_all_packages(script):
    """The packages that scripts/test-all installs."""
    found = set()
    for body in re.findall(r"^packages\+?=\(([^)]*)\)", script, re.M | re.S):
        found.update(body.split())
    return found


def install_lines(readme, script):
    """The problem with the first steps' install lines and their order."""
    lines = code_lines(readme)
    root = [(n, line[len(ROOT_INSTALL):].split()) for n, line in lines
            if line.startswith(ROOT_INSTALL)]
    sudo = [(n, line[len(SUDO_INSTALL):].split()) for n, line in lines
            if line.startswith(SUDO_INSTALL)]
    first = [n for n, line in lines if line.startswith(FIRST_COMMAND)]
    tests = [n for n, line in lines if line.strip() == "sudo scripts/test-all"]
    if len(root) != 1 or len(sudo) != 1:
        return "want one install line for root (%r) and one with sudo (%r): %d and %d" % (
            ROOT_INSTALL, SUDO_INSTALL, len(root), len(sudo))
    problems = []
    if sorted(root[0][1]) != sorted(sudo[0][1]):
        problems.append("the two install lines name other packages: %s against %s" % (
            " ".join(root[0][1]), " ".join(sudo[0][1])))
    if "build/web/pavend.html" in readme and not {"clang", "lld"} <= set(root[0][1]):
        problems.append("the page is promised, but the install line lacks clang or lld")
    left_out = sorted(set(root[0][1]) - test_all_packages(script))
    if left_out:
        problems.append("scripts/test-all does not install %s" % " ".join(left_out))
    if not first or first[0] < max(root[0][0], sudo[0][0]):
        problems.append("the first command is not after the install lines")
    if not tests or not first or tests[0] < first[0]:
        problems.append("sudo scripts/test-all is not after the first command")
    return "; ".join(problems) or None


def dosbox_lines(readme):
    """The code block after the paragraph that says this test runs it."""
    at = readme.find(DOSBOX_MARK)
    if at < 0:
        return None
    block = re.search(r"\n\n((?:    .*\n)+)", readme[at:])
    return [line[4:] for line in block.group(1).splitlines()] if block else None


def dosbox_steps(readme, build, pavend):
    lines = dosbox_lines(readme)
    if not lines:
        return "no DOSBox lines after %r" % DOSBOX_MARK
    dosbox = shutil.which("dosbox")
    program = os.path.join(build, "PAVENDOS.EXE")
    sample = os.path.join(build, "sample")
    if dosbox is None:
        return Skip("dosbox is not installed")
    if not os.path.exists(program) or not os.path.isdir(sample):
        return Skip("PAVENDOS.EXE or the sample is not built")
    env = {k: v for k, v in os.environ.items() if not k.startswith("PAVEND_DRIVE_")}
    env["PAVEND_DRIVE_Q"] = sample
    want = subprocess.run([pavend], env=env, stdout=subprocess.PIPE, timeout=60,
                          stdin=subprocess.DEVNULL).stdout.replace(b"\n", b"\r\n")
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "build"))
        shutil.copy(program, os.path.join(root, "build"))
        shutil.copytree(sample, os.path.join(root, "build", "sample"))
        # The lines as typed at the prompt; the last, exit, ends DOSBox.
        run_dosbox(dosbox, root, "\n".join(lines), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=120)
        listing = os.path.join(root, "build", "LIST.TXT")
        if not os.path.exists(listing):
            return "the DOSBox lines left no build/LIST.TXT: %r" % lines
        with open(listing, "rb") as f:
            return compare("build/LIST.TXT", f.read(), want)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def main():
    source, build, pavend = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
    readme = read(os.path.join(source, "README.md"))
    contract = read(os.path.join(source, "lister", "platform.h"))
    script = read(os.path.join(source, "scripts", "test-all"))
    return report([
        ("size of PAVENDOS.EXE", size_figure(readme, "**DOS.**",
                                             os.path.join(build, "PAVENDOS.EXE"))),
        ("size of PAVEND.EXE", size_figure(readme, "**OS/2.**", os.path.join(build, "PAVEND.EXE"))),
        ("functions of the contract", function_count(readme, contract)),
        ("install lines and the first steps' order", install_lines(readme, script)),
        ("DOSBox lines", dosbox_steps(readme, build, pavend)),
    ])


if __name__ == "__main__":
    sys.exit(main())

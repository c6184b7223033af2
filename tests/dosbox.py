# SPDX-License-Identifier: ISC
"""Runs DOSBox with no window and no sound, for the tests and the benchmark."""

import os
import subprocess

CONF = """[sdl]
output=surface
[dosbox]
memsize=4
[cpu]
{cpu}
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
[autoexec]
{autoexec}
exit
"""


def run_dosbox(dosbox, root, autoexec, cpu="cycles=max", **run):
    """Starts DOSBox in root with the autoexec lines; run: subprocess.run's
    own arguments.  Returns what subprocess.run does."""
    conf = os.path.join(root, "dosbox.conf")
    with open(conf, "w") as f:
        f.write(CONF.format(cpu=cpu, autoexec=autoexec))
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    return subprocess.run([dosbox, "-conf", conf, "-exit"], env=env, cwd=root,
                          stdin=subprocess.DEVNULL, **run)

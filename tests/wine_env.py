# SPDX-License-Identifier: ISC
"""One Wine prefix for a whole test run, kept inside a throwaway folder.

Wine puts its server's folder under TMPDIR and its menu entries under the
XDG folders of the home folder; here all of them live in that folder, and
the menu builder does not run at all, so nothing is left behind once the
folder is gone."""

import contextlib
import glob
import os
import subprocess


def wine_env(root):
    """The environment for Wine with everything it writes under root."""
    # Wine's own errors stay on, so that a failure of Wine shows as such.
    env = dict(os.environ, WINEPREFIX=os.path.join(root, "prefix"), WINEDEBUG="-all,err+all",
               WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
    for name, folder in (("TMPDIR", "tmp"), ("XDG_CONFIG_HOME", "config"),
                         ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache")):
        env[name] = os.path.join(root, folder)
        os.makedirs(env[name], exist_ok=True)
    env.pop("DISPLAY", None)
    os.makedirs(env["WINEPREFIX"], exist_ok=True)
    return env


@contextlib.contextmanager
def wine_session(root):
    """A prefix made and a wineserver kept running while the block runs;
    yields the environment to run wine with."""
    env = wine_env(root)
    subprocess.run(["wineserver", "-p"], env=env, check=True)
    try:
        subprocess.run(["wineboot", "-i"], env=env, check=True, timeout=300,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        yield env
    finally:
        # wineserver -k returns while the server still writes the registry
        # into the prefix, and its folder goes once it has ended: it is
        # waited for before the folder goes.
        subprocess.run(["wineserver", "-k"], env=env)
        subprocess.run(["wineserver", "-w"], env=env, timeout=300)


def stray_files(env):
    """While the server runs: a problem when Wine keeps its server folder or
    menu entries elsewhere than the session's folder, else None."""
    if not glob.glob(os.path.join(env["TMPDIR"], "wine-*", "server-*")):
        return "no server folder under %s: Wine keeps it elsewhere" % env["TMPDIR"]
    menus = [path for path in (os.path.join(env["XDG_CONFIG_HOME"], "menus"),
                               os.path.join(env["XDG_DATA_HOME"], "applications"))
             if os.path.exists(path)]
    return "menu entries made: %s" % ", ".join(menus) if menus else None

"""Keeps one wine server up while the tests of the Windows build run, so that
each start of a program under wine takes some 40 ms instead of half a second.

  wine_server.py start   starts a persistent server in the build's wine prefix
                         (WINEPREFIX, which CTest made as it started), unless
                         one is already up;
  wine_server.py stop    ends the server, if `start` started it.

CTest runs them as the wine_server fixture, with the build's wine loader in
DBCONV_LAUNCHER and its wineserver in DBCONV_WINESERVER. DBCONV_WINE_MARKER
names the file that remembers whether `start` started the server.
"""

import os
import subprocess
import sys

from support import wine


def quiet(command):
    return subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          timeout=300).returncode


def start(marker, server):
    started = quiet([server, "-p"]) == 0
    with open(marker, "w") as f:
        f.write("started\n" if started else "already up\n")
    # The first program of a new server starts wine's own services, which live as long as the server and
    # keep whatever output they were started with: started here, they hold no test's output open.
    if quiet(wine.cmd("exit")) != 0:
        print(f"{wine.loader()} cannot run a program in the wine prefix {os.environ.get('WINEPREFIX')}")
        return 1
    print("wine server started" if started else "a wine server was already up; it is left as it is")
    return 0


def stop(marker, server):
    if not os.path.exists(marker):
        return 0
    with open(marker) as f:
        ours = f.read() == "started\n"
    os.remove(marker)
    if ours:
        quiet([server, "-k"])
        print("wine server ended")
    return 0


def main():
    loader, server = os.environ.get("DBCONV_LAUNCHER", ""), os.environ.get("DBCONV_WINESERVER", "")
    missing = [tool for tool, path in (("wine", loader), ("wineserver", server)) if not os.path.isfile(path)]
    if missing:
        print("missing " + ", ".join(missing) + " (see .ci/packages/windows.txt)")
        return 1
    marker = os.environ["DBCONV_WINE_MARKER"]
    return start(marker, server) if sys.argv[1:] == ["start"] else stop(marker, server)


if __name__ == "__main__":
    sys.exit(main())

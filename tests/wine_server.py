"""Keeps one wine server up while the tests of the Windows build run, so that
each start of a program under wine takes some 40 ms instead of half a second.

  wine_server.py start   makes the wine prefix if there is none, then starts a
                         persistent server, unless one is already up;
  wine_server.py stop    ends the server, if `start` started it.

CTest runs them as the wine_server fixture. DBCONV_WINE_MARKER names the file
that remembers whether `start` started the server.
"""

import os
import shutil
import subprocess
import sys


def quiet(command):
    return subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          env=dict(os.environ, WINEDEBUG="-all"), timeout=300).returncode


def prefix():
    return os.environ.get("WINEPREFIX") or os.path.join(os.path.expanduser("~"), ".wine")


def start(marker):
    if not os.path.isdir(prefix()):
        # The first start makes the prefix; its passing server must end before a persistent one can begin.
        quiet(["wine", "cmd", "/c", "exit"])
        quiet(["wineserver", "-w"])
    started = quiet(["wineserver", "-p"]) == 0
    # The first program of a new server starts wine's own services, which live as long as the server and
    # keep whatever output they were started with: started here, they hold no test's output open.
    quiet(["wine", "cmd", "/c", "exit"])
    with open(marker, "w") as f:
        f.write("started\n" if started else "already up\n")
    print("wine server started" if started else "a wine server was already up; it is left as it is")
    return 0


def stop(marker):
    if not os.path.exists(marker):
        return 0
    with open(marker) as f:
        ours = f.read() == "started\n"
    os.remove(marker)
    if ours:
        quiet(["wineserver", "-k"])
        print("wine server ended")
    return 0


def main():
    missing = [tool for tool in ("wine", "wineserver") if shutil.which(tool) is None]
    if missing:
        print("missing " + ", ".join(missing) + " (see .ci/packages/windows.txt)")
        return 1
    marker = os.environ["DBCONV_WINE_MARKER"]
    return start(marker) if sys.argv[1:] == ["start"] else stop(marker)


if __name__ == "__main__":
    sys.exit(main())

"""Running the programs under test: a run in a folder, with no terminal and no
standard input, started through the host's launcher (DBCONV_LAUNCHER, as CTest
sets it: wine for the Windows build, qemu-user for a cross build), and what it
left (Run); a test with a temporary folder of its own (FolderTest); and another
process that appends to tables while a program reads them (Appender).
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from support.places import contents_of
from support.programs import windows_build

# What the appender process runs: it appends the record in argv[1] (hex) to each table named
# after it in turn, pausing after each round, until its standard input closes; it says
# "appending" once each table has grown.
_APPENDER = """
import os, select, sys, time
record = bytes.fromhex(sys.argv[1])
tables = [os.open(path, os.O_WRONLY | os.O_APPEND) for path in sys.argv[2:]]
for table in tables:
    os.write(table, record)
print("appending", flush=True)
pause = %r
while not select.select([sys.stdin], [], [], 0)[0]:
    for _ in range(100 if pause is None else 1):
        for table in tables:
            os.write(table, record)
    if pause is not None:
        time.sleep(pause)
"""


class Appender:
    """Another process that appends `record` to each of `tables` in turn, over and over, with a pause
    of `pause` seconds after each round (None: as fast as it can), from the start of the `with` block
    to its end, as a program that adds records to a table does."""

    def __init__(self, tables, record, pause=None):
        self.tables, self.record, self.pause = list(tables), record, pause

    def __enter__(self):
        self.process = subprocess.Popen([sys.executable, "-c", _APPENDER % self.pause, self.record.hex()]
                                        + self.tables, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        if self.process.stdout.readline() != b"appending\n":
            raise AssertionError("the appender did not start")
        return self

    def __exit__(self, *exc):
        self.process.stdin.close()
        self.process.wait(timeout=30)
        self.process.stdout.close()
        return False


class Run:
    def __init__(self, completed, line_end):
        self.status = completed.returncode
        self.stdout = completed.stdout
        self.stderr = completed.stderr
        self.line_end = line_end

    @property
    def lines(self):
        """Console lines as the program wrote them without a terminal (plain text on stderr), each ended
        with its host's line end, `line_end`: CR LF on Windows, LF on Linux."""
        text = self.stderr.decode("latin-1")
        lines = text.split(self.line_end)
        if lines[-1] or any(self.line_end != "\n" and "\n" in line for line in lines):
            raise AssertionError(f"stderr holds a line not ended with {self.line_end!r}: {text!r}")
        return lines[:-1]


def command_line(prog, args):
    """The command that starts `prog` with `args`: through DBCONV_LAUNCHER (wine, for the Windows build), if set."""
    launcher = os.environ.get("DBCONV_LAUNCHER")
    return ([launcher] if launcher else []) + [prog] + list(args)


def run(prog, args, cwd, user=None, timeout=120, launcher=(), env=None, native=False):
    """Runs `prog` with `args` in `cwd`, with no terminal and no stdin; `user` runs it via setpriv.

    `launcher` is a command that starts the program (fiu-run, prlimit) and `env`
    holds variables added to the environment; `native` starts `prog` itself,
    never through DBCONV_LAUNCHER (a Linux program beside the Windows ones).
    """
    command = [prog] + list(args) if native else command_line(prog, args)
    line_end = "\r\n" if windows_build() and not native else "\n"
    if user is not None:
        command = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups"] + command
    command = list(launcher) + command
    environment = dict(os.environ, **env) if env else None
    completed = subprocess.run(command, cwd=cwd, env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, start_new_session=True, timeout=timeout)
    return Run(completed, line_end)


class FolderTest(unittest.TestCase):
    """A test with a fresh temporary folder, removed afterwards."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="dbconv-")
        os.chmod(self.folder, 0o777)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def read(self, name):
        return contents_of(self.path(name))

    def convert_unchanged(self, prog, args, inputs, folder=None, **options):
        """Runs `prog` with `args` and asserts it completed, with status 0 and no stdout, leaving `inputs` unchanged.

        `inputs` are names of files in `folder` (the test's own by default); `options` go to run(). Returns the run."""
        folder = folder or self.folder
        before = {name: contents_of(os.path.join(folder, name)) for name in inputs}
        result = run(prog, args, folder, **options)
        self.assertEqual((result.status, result.stdout), (0, b""))
        for name, data in before.items():
            self.assertEqual(contents_of(os.path.join(folder, name)), data, f"the run changed its input {name}")
        return result

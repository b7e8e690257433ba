"""Shared support for the end-to-end tests: runs a built program in a
temporary folder, detached from any terminal, and finds the real fixtures.

The programs' paths come from the environment (SDFOUT, TAGPRG, FLDPRG), as
CTest sets them; for the Windows build CTest also names the launcher that runs
them (DBCONV_LAUNCHER, wine) and the host (DBCONV_HOST=windows).
"""

import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "examples"))

CREDIT_LINE = "dBASE IV Converter Suite: tagprg, fldprg and sdfout - dbconv project"
NOTICE = "Free software."


# The bundled example of each program: the input in examples/, the base name it
# is run with, and its output, which tests/<program>/expected/ holds as it must be.
EXAMPLE_RUNS = [
    ("sdfout", "parts.dbf", "parts", "parts.asc"),
    ("fldprg", "staff.dbf", "staff", "staff.dbs"),
    ("tagprg", "parts.mdx", "parts", "parts.idx"),
]


def expected_output(program_name, output):
    with open(os.path.join(HERE, program_name, "expected", output), "rb") as f:
        return f.read()


def run_example(prog, input_file, base, output, examples, folder):
    """Runs `prog` on a copy of examples/INPUT_FILE in `folder`; returns the run and the output's bytes."""
    shutil.copy(os.path.join(examples, input_file), folder)
    result = run(prog, [base], folder)
    with open(os.path.join(folder, output), "rb") as f:
        return result, f.read()


def missing_tools(tools):
    """A message naming the tools of `tools` that are not on PATH, or None when all are there."""
    missing = [t for t in tools if shutil.which(t) is None]
    return "missing " + ", ".join(missing) + " (tools/install-deps.sh --test installs it)" if missing else None


def program(name):
    """Path of a built program, from the environment variable of its name in upper case."""
    path = os.environ.get(name.upper())
    if not path:
        raise unittest.SkipTest(f"{name.upper()} is not set; run the tests through ctest")
    return path


def fixtures_dir(kind):
    """The folder of real files of `kind` (dbf, mdx), or None when it is not present."""
    root = os.environ.get("DBCONV_FIXTURES") or os.path.join(SOURCE, "..", "shared", "fixtures")
    path = os.path.join(root, kind)
    return path if os.path.isdir(path) else None


def fldprg_typeahead(data):
    """The type-ahead size fldprg's script sets for the table `data`: 2000, or 2 + 21 keys for each
    descriptor its header length (offset 8) leaves room for, at most 32000."""
    fields = 0
    if len(data) >= 32:
        header_length = data[8] | data[9] << 8
        fields = (header_length - 33) // 32 if header_length >= 33 else 0
    keys = 2 + 21 * fields
    return 2000 if keys <= 2000 else min(keys, 32000)


# The types whose width dBASE IV's design screen asks for: how fldprg's comments name each,
# what its width counts, and the widest field dBASE IV takes (the narrowest is 1).
FLDPRG_WIDTH_LIMITS = {"C": ("character", "bytes", 254), "N": ("numeric", "digits", 20),
                       "F": ("float", "digits", 20)}
# The most decimals dBASE IV takes in a numeric field; they must also be fewer than its width.
FLDPRG_MOST_DECIMALS = 18


def dbf_reads_wide(data):
    """Whether a table's character fields are read wide, each at its width byte plus 256 times its decimal
    byte: only where that differs from the width bytes alone and the record length (offset 10, with the
    deletion flag) bears it out. The descriptors are the 32-byte blocks from offset 32 up to one that begins
    with 0x0D or the end of the file."""
    narrow = wide = 0
    for at in range(32, len(data) - 31, 32):
        if data[at] == 0x0D:
            break
        width, decimals = data[at + 16], data[at + 17]
        narrow += width
        wide += width + (256 * decimals if data[at + 11] == ord("C") else 0)
    return wide != narrow and wide + 1 == (data[10] | data[11] << 8)


def fldprg_skip_comment(name, type_byte, width, decimals, wide=False):
    """The comment that fldprg writes in place of a field's keystrokes for the field itself (its type, its
    width or its decimals), or None when it types the field. `width` and `decimals` are the descriptor's
    bytes; in a table read `wide` (dbf_reads_wide), a character field's decimal byte is the high byte of its
    width."""
    head = b"* field " + name + b" skipped: "
    letter = chr(type_byte)
    if letter not in "CNFDLM":
        return head + b"type 0x%02X is not C, N, F, D, L or M" % type_byte
    if letter not in FLDPRG_WIDTH_LIMITS:
        return None
    kind, unit, widest = FLDPRG_WIDTH_LIMITS[letter]
    if letter == "C" and wide:
        width += 256 * decimals
    field = b"a %s field of %d %s" % (kind.encode(), width, unit.encode())
    if width == 0:
        return head + field + b" is narrower than dBASE IV allows"
    if width > widest:
        return head + field + b" is wider than dBASE IV allows"
    if letter == "N" and (decimals > FLDPRG_MOST_DECIMALS or 0 < width <= decimals):
        return head + field + b" cannot hold %d decimals in dBASE IV" % decimals
    return None


def fldprg_name_expression(name):
    """A field name as fldprg's keyboard line types it: apostrophe strings, with each apostrophe as "'" and
    each ampersand as chr(38), joined by +."""
    pieces = {b"'": b"\"'\"", b"&": b"chr(38)"}
    return b"+".join(pieces.get(p, b"'" + p + b"'") for p in re.split(b"(['&])", name) if p) or b"''"


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def in_ci():
    return os.environ.get("CI") == "true"


class Run:
    def __init__(self, completed):
        self.status = completed.returncode
        self.stdout = completed.stdout
        self.stderr = completed.stderr

    @property
    def lines(self):
        """Console lines as the program wrote them without a terminal (plain text on stderr)."""
        return self.stderr.decode("latin-1").split("\n")[:-1]


def windows_build():
    """True when the programs under test are the Windows ones, run under wine."""
    return os.environ.get("DBCONV_HOST") == "windows"


def skip_on_windows(reason):
    """Skips the calling test for the Windows build alone, saying `reason`."""
    if windows_build():
        raise unittest.SkipTest("not under wine: " + reason)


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
    if user is not None:
        command = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups"] + command
    command = list(launcher) + command
    environment = dict(os.environ, **env) if env else None
    completed = subprocess.run(command, cwd=cwd, env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, start_new_session=True, timeout=timeout)
    return Run(completed)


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
        with open(self.path(name), "rb") as f:
            return f.read()


def main(tools=()):
    """Runs the tests of a script; a missing tool of `tools` skips them (exit 77), but fails them under CI."""
    message = missing_tools(tools)
    if message:
        if not in_ci():
            print("skipped: " + message)
            sys.exit(77)
        print("CI must have every tool: " + message)
        sys.exit(1)
    unittest.main(verbosity=2)

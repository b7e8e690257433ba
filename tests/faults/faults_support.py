"""Shared pieces of the fault tests: a large input for each program, what an
undisturbed run makes of it, how a stopped run must look, and a small tmpfs.

A run is checked against the undisturbed run of the same input, so these tests
judge only what the faults change; what the outputs should be is proven by the
tests of each program.
"""

import contextlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import e2e_support as e2e  # noqa: E402
import dbfbuild  # noqa: E402
import mdxbuild  # noqa: E402

FAILURE = re.compile(rb"\ARuntime error (\d{3}) at 0000:([0-9A-F]{4})\.\r\n\Z")
HOST_BUFFER = 64 * 1024  # the read-ahead and write-behind of the host files
HAND_ON = 128  # what the script writer gives the file at a time; a stop loses the rest
PAGE = 4096
BANNER_LINES = 4
TIMEOUT = 30  # seconds; a run that takes longer hangs

# The inputs: big enough that the programs read and write in several pieces.

def long_table():
    """About 290 KB of records, so that sdfout reads and writes five host buffers and the lines straddle them."""
    fields = [("NAME", "C", 40, 0), ("QTY", "N", 7, 0), ("NOTE", "C", 50, 0)]
    records = [(" " if i % 7 else "*", ["item %035d" % i, "%7d" % i, ("note %d" % i).ljust(50)])
               for i in range(3000)]
    return dbfbuild.table(fields, records)


def wide_table():
    """255 fields of every type the design screen has: a .dbs of more than two pages."""
    kinds = [("C", 12, 0), ("N", 9, 2), ("F", 15, 4), ("D", 8, 0), ("L", 1, 0), ("M", 10, 0)]
    return dbfbuild.table([("FIELD%05d" % i,) + kinds[i % len(kinds)] for i in range(255)], [])


def tagged_index(count):
    """`count` tags with long keys and conditions, every flag combination among them."""
    tags = [mdxbuild.Tag("TAG%02d" % i, "UPPER(LASTNAME+FIRSTNAME)+STR(%d)" % i + "+DTOS(ADDED)" * 3,
                         "BALANCE>%d .AND. .NOT. DELETED()" % i, descending=i % 3 == 0, unique=i % 5 == 0)
            for i in range(count)]
    return mdxbuild.index(tags)


def line_ends(output):
    """The offset after each CR LF of `output`."""
    ends, at = [], 0
    while True:
        found = output.find(b"\r\n", at)
        if found < 0:
            return ends
        at = found + 2
        ends.append(at)


def buffer_ends(output):
    """Where each push of a full write-behind buffer, and the last one, leaves the output."""
    return [min(end, len(output)) for end in range(HOST_BUFFER, len(output) + HOST_BUFFER, HOST_BUFFER)]


class Program:
    """One converter as these tests see it: its files, a large input, and where its writes end."""

    def __init__(self, name, input_extension, output_extension, make_input):
        self.name = name
        self.input_extension = input_extension
        self.output_extension = output_extension
        self.make_input = make_input

    @property
    def path(self):
        return e2e.program(self.name)

    def write_ends(self, output):
        """The length of the output after each of its writes, in an undisturbed run."""
        return buffer_ends(output)

    def after_input_closed(self, output):
        """The output of a run stopped by the closing of its input."""
        raise NotImplementedError

    def after_failed_read(self, data, output, n):
        """The output of a run stopped by its `n`th read, or None when only a prefix is known."""
        return None


class Sdfout(Program):
    def after_input_closed(self, output):
        # The input is closed before the output: the writer's last bytes are not yet handed over.
        return output[:len(output) // HAND_ON * HAND_ON]

    def after_failed_read(self, data, output, n):
        # The read that fails is the one asked for when the first 64 KiB * (n-1) input bytes are used up.
        header_length, _ = struct.unpack_from("<HH", data, 8)
        record = 1 + sum(data[at + 16] for at in range(32, header_length - 1, 32))
        consumed = HOST_BUFFER * (n - 1)
        if consumed <= header_length:
            return b""
        whole, part = divmod(consumed - header_length, record)
        made = whole * (record + 1) + max(part - 1, 0)  # a line is the record without its flag, and CR LF
        return output[:made // HAND_ON * HAND_ON]


class Fldprg(Program):
    def after_input_closed(self, output):
        return output  # flushed before the input is closed

    def after_failed_read(self, data, output, n):
        return b""  # the structure comes in one read, before a full hand-on is made


class Tagprg(Program):
    @staticmethod
    def tag_lines(output):
        return output.count(b"index on ")

    def write_ends(self, output):
        # Each tag line is flushed as it is made; the closing lines go out at the end.
        return line_ends(output)[:self.tag_lines(output)] + [len(output)]

    def after_input_closed(self, output):
        return output[:self.write_ends(output)[-2]] if self.tag_lines(output) else b""


PROGRAMS = [
    Sdfout("sdfout", ".dbf", ".asc", long_table),
    Fldprg("fldprg", ".dbf", ".dbs", wide_table),
    Tagprg("tagprg", ".mdx", ".idx", lambda: tagged_index(47)),
]


class Baseline:
    """What an undisturbed run makes: the output and the console lines."""

    def __init__(self, output, lines):
        self.output = output
        self.lines = lines

    @property
    def banner(self):
        return self.lines[:BANNER_LINES]


class FaultTest(e2e.FolderTest):
    """Runs the programs in the temporary folder and checks every run against an undisturbed one."""

    def put(self, program, data, folder=None, base="t"):
        """Writes `data` as the input of `program` in `folder` (the test's own by default); returns its path."""
        path = os.path.join(folder or self.folder, base + program.input_extension)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def output_path(self, program, folder=None, base="t"):
        return os.path.join(folder or self.folder, base + program.output_extension)

    def output_of(self, program, folder=None, base="t"):
        path = self.output_path(program, folder, base)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def convert(self, program, folder=None, base="t", **kwargs):
        """Runs `program` on BASE in `folder`, and checks that the input is the same before and after."""
        folder = folder or self.folder
        source = os.path.join(folder, base + program.input_extension)
        before = e2e.sha256(source)
        kwargs.setdefault("timeout", TIMEOUT)
        result = e2e.run(program.path, [base], folder, **kwargs)
        self.assertGreaterEqual(result.status, 0, f"{program.name} ended by signal {-result.status}")
        self.assertEqual(e2e.sha256(source), before, "the input changed")
        return result

    def baseline(self, program, folder=None, base="t"):
        result = self.convert(program, folder, base)
        self.assertEqual((result.status, result.stdout), (0, b""))
        self.assertEqual(len(result.lines), BANNER_LINES + 1)
        output = self.output_of(program, folder, base)
        self.assertTrue(output)
        return Baseline(output, result.lines)

    def for_each_program(self, check, inputs=None):
        """Calls check(program, data, baseline) for each program, in a subTest, with its input written as t.

        `inputs` pairs the programs with their inputs; by default each program's large one.
        """
        for program, data in inputs or [(program, program.make_input()) for program in PROGRAMS]:
            with self.subTest(program.name):
                self.put(program, data)
                check(program, data, self.baseline(program))

    def assertStopped(self, result, number, baseline):
        """A stop: the failure message with `number` on stdout, that exit status, the banner and nothing more."""
        match = FAILURE.match(result.stdout)
        self.assertIsNotNone(match, (result.status, result.stdout, result.lines))
        self.assertEqual((int(match.group(1)), result.status), (number, number))
        self.assertEqual(result.lines, baseline.banner)

    def assertUndisturbed(self, result, program, baseline, folder=None, base="t"):
        self.assertEqual((result.status, result.stdout, result.lines), (0, b"", baseline.lines))
        self.assertEqual(self.output_of(program, folder, base), baseline.output)

    def assertPrefix(self, output, expected):
        self.assertIsNotNone(output, "no output file")
        self.assertEqual(output, expected[:len(output)], "the output is not a prefix of the undisturbed one")


# A small tmpfs, for a disk that really fills up.

def mount_refused(reason):
    """A tmpfs cannot be had: skip, except under CI as root, where the case must run."""
    if e2e.in_ci() and os.geteuid() == 0:
        raise AssertionError(f"CI runs as root and must be able to mount a tmpfs: {reason}")
    raise unittest.SkipTest(reason)


@contextlib.contextmanager
def tmpfs(size, options=""):
    """A tmpfs of `size` bytes (whole pages), writable by everyone, mounted on a temporary folder."""
    if os.geteuid() != 0:
        raise unittest.SkipTest("mounting a tmpfs needs root")
    mount = shutil.which("mount")
    if mount is None:
        mount_refused("mount is not installed (apt-get install mount)")
    point = tempfile.mkdtemp(prefix="dbconv-tmpfs-")
    try:
        settings = f"size={size},mode=0777" + ("," + options if options else "")
        done = subprocess.run([mount, "-t", "tmpfs", "-o", settings, "dbconv-faults", point],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if done.returncode != 0:
            mount_refused(f"mount -t tmpfs was refused: {done.stderr.strip()}")
        try:
            yield point
        finally:
            subprocess.run(["umount", point], check=True, stdin=subprocess.DEVNULL)
    finally:
        os.rmdir(point)


def free_bytes(folder):
    info = os.statvfs(folder)
    return info.f_bavail * info.f_frsize


def remount_read_only(point):
    subprocess.run(["mount", "-o", "remount,ro", point], check=True, stdin=subprocess.DEVNULL)

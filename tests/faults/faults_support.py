"""Shared pieces of the fault tests: a large input for each program, what an
undisturbed run makes of it, how a stopped run must look, a small tmpfs, and
the launch of a program under libfiu with one chosen call failing.

A run is checked against the undisturbed run of the same input, so these tests
judge only what the faults change; what the outputs should be is proven by the
tests of each program.
"""

import contextlib
import errno
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest

from support import dbfbuild, mdxbuild, places, process, programs, runner

# The frame's buffer sizes, from CMake (0 outside ctest, where FaultTest skips):
HOST_BUFFER = int(os.environ.get("DBCONV_HOST_BUFFER", "0"))  # the read-ahead and write-behind of a file
HAND_ON = int(os.environ.get("DBCONV_HAND_ON", "0"))  # what the script writer gives the file at a time
PAGE = 4096
BANNER_LINES = 4
TIMEOUT = 30  # seconds; a run that takes longer hangs

# The failure numbers of the errors injected, by what the failed call was doing.
READING, WRITING, OTHER = "reading", "writing", "other"
NUMBERS = {
    errno.EIO: {READING: 161, WRITING: 160, OTHER: 162},
    errno.ENOSPC: {READING: 101, WRITING: 101, OTHER: 101},
}


def number_for(err, doing):
    return NUMBERS[err][doing]


# The inputs: big enough that the programs read and write in several pieces.

def long_table():
    """About 290 KB of records, so that sdfout reads and writes five host buffers and the lines straddle them."""
    fields = [("NAME", "C", 40, 0), ("QTY", "N", 7, 0), ("NOTE", "C", 50, 0)]
    records = [(" " if i % 7 else "*", ["item %035d" % i, "%7d" % i, ("note %d" % i).ljust(50)])
               for i in range(3000)]
    return dbfbuild.table(fields, records)


def narrow_table():
    """About 290 KB of 10-byte records: thousands of short lines to each host buffer, one across each edge."""
    fields = [("CODE", "C", 6, 0), ("CLASS", "C", 2, 0), ("ACTIVE", "L", 1, 0)]
    records = [(" " if i % 7 else "*", ["K%05d" % i, "%02d" % (i % 97), "TF"[i % 2]]) for i in range(29000)]
    return dbfbuild.table(fields, records)


# The field of wide_table(reread=True) that is a character field with a decimal byte.
REREAD_FIELD = 100


def wide_table(reread=False):
    """255 fields of every type the design screen has: a .dbs of more than two pages. With `reread`, field
    REREAD_FIELD is a character field with a decimal byte, so that fldprg sums the fields after it and
    reads them again from there."""
    kinds = [("C", 12, 0), ("N", 9, 2), ("F", 15, 4), ("D", 8, 0), ("L", 1, 0), ("M", 10, 0)]
    fields = [("FIELD%05d" % i,) + kinds[i % len(kinds)] for i in range(255)]
    if reread:
        fields[REREAD_FIELD] = ("WIDE%05d" % REREAD_FIELD, "C", 44, 1)
    return dbfbuild.table(fields, [])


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


def buffers(size):
    """How many host buffers `size` bytes fill, the last one in part."""
    return -(-size // HOST_BUFFER)


def descriptors_end(fields):
    """The bytes of a table up to its terminator, after the header and `fields` descriptors."""
    return 32 + 32 * fields + 1


def buffer_ends(output):
    """Where each push of a full write-behind buffer, and the last one, leaves the output."""
    return [min(end, len(output)) for end in range(HOST_BUFFER, len(output) + HOST_BUFFER, HOST_BUFFER)]


class Program:
    """One converter as these tests see it: the program (support.programs), a large input, and where its
    writes end."""

    def __init__(self, program, make_input):
        self.name = program.name
        self.input_extension = program.input_extension
        self.output_extension = program.output_extension
        self.make_input = make_input

    @property
    def path(self):
        return programs.path(self.name)

    def write_ends(self, output):
        """The length of the output after each of its writes, in an undisturbed run."""
        return buffer_ends(output)

    def after_input_closed(self, output):
        """The output of a run stopped by the closing of its input."""
        raise NotImplementedError

    def after_failed_read(self, data, output, n):
        """The output of a run stopped by its `n`th read, or None when only a prefix is known."""
        return None

    def reads(self, data):
        """The host reads of an undisturbed run: the table is read ahead one host buffer at a time."""
        return buffers(len(data))


class Sdfout(Program):
    def after_input_closed(self, output):
        # The input is closed before the output: the writer's last bytes are not yet handed on.
        return output[:len(output) // HAND_ON * HAND_ON]

    def after_failed_read(self, data, output, n):
        # The read that fails is the one asked for when the first HOST_BUFFER * (n-1) input bytes are used up.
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

    @staticmethod
    def reread_from(data):
        """The descriptors of the table, and the index of its first character field with a decimal byte, or
        None: at that one fldprg sums the descriptors after it, then reads them again from there."""
        header_length, _ = struct.unpack_from("<HH", data, 8)
        fields = (header_length - 33) // 32
        at = next((f for f in range(fields) if data[32 + 32 * f + 11] == ord("C") and data[32 + 32 * f + 17]), None)
        return fields, at

    def reads(self, data):
        fields, at = self.reread_from(data)
        if at is None:
            return super().reads(data)
        # The first pass reads to the terminator; the second from after field `at` to it again.
        end, back = descriptors_end(fields), 32 + 32 * (at + 1)
        return buffers(end) + buffers(end - back)

    def after_failed_read(self, data, output, n):
        # A line is made as each descriptor comes in whole, after the preamble that the
        # header's 32 bytes start; the last three lines close the script. At the field that
        # is read again, its line waits for the sum of the fields after it.
        fields, at = self.reread_from(data)
        first_pass = self.reads(data) if at is None else buffers(descriptors_end(fields))
        if n <= first_pass:
            consumed = HOST_BUFFER * (n - 1)
            if consumed < 32:
                return b""
            return self.with_field_lines(output, fields, min((consumed - 32) // 32, fields if at is None else at))
        consumed = 32 + 32 * (at + 1) + HOST_BUFFER * (n - first_pass - 1)
        return self.with_field_lines(output, fields, max(at + 1, min((consumed - 32) // 32, fields)))

    def before_reread(self, data, output):
        """The output of a run stopped where it would read the descriptors again: the lines before that field."""
        fields, at = self.reread_from(data)
        return self.with_field_lines(output, fields, at)

    @staticmethod
    def with_field_lines(output, fields, count):
        """What the file holds of `output` once the preamble and `count` field lines have been written."""
        ends = line_ends(output)
        made = ends[len(ends) - fields - 3 + count - 1]
        return output[:made // HAND_ON * HAND_ON]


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
    Sdfout(programs.SDFOUT, long_table),
    Fldprg(programs.FLDPRG, wide_table),
    Tagprg(programs.TAGPRG, lambda: tagged_index(47)),
]


class Baseline:
    """What an undisturbed run makes: the output and the console lines."""

    def __init__(self, output, lines):
        self.output = output
        self.lines = lines

    @property
    def banner(self):
        return self.lines[:BANNER_LINES]


class FaultTest(process.FolderTest):
    """Runs the programs in the temporary folder and checks every run against an undisturbed one."""

    def setUp(self):
        if not (HOST_BUFFER and HAND_ON):
            self.skipTest("DBCONV_HOST_BUFFER and DBCONV_HAND_ON are not set; run the tests through ctest")
        super().setUp()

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
        before = places.sha256(source)
        kwargs.setdefault("timeout", TIMEOUT)
        result = process.run(program.path, [base], folder, **kwargs)
        self.assertGreaterEqual(result.status, 0, f"{program.name} ended by signal {-result.status}")
        self.assertEqual(places.sha256(source), before, "the input changed")
        return result

    def baseline(self, program, folder=None, base="t"):
        result = self.convert(program, folder, base)
        self.assertEqual((result.status, result.stdout), (0, b""))
        self.assertEqual(len(result.lines), BANNER_LINES + 1)
        output = self.output_of(program, folder, base)
        self.assertTrue(output)
        return Baseline(output, result.lines)

    def baselines_of_each(self):
        """{program name: Baseline} of each program's large input, converted in the test's folder, which
        keeps no output of them."""
        baselines = {}
        for program in PROGRAMS:
            self.put(program, program.make_input())
            baselines[program.name] = self.baseline(program)
            os.remove(self.output_path(program))
        return baselines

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
        match = programs.FAILURE.match(result.stdout)
        self.assertIsNotNone(match, (result.status, result.stdout, result.lines))
        self.assertEqual((int(match.group(1)), result.status), (number, number))
        self.assertEqual(result.lines, baseline.banner)

    def assertUndisturbed(self, result, program, baseline, folder=None, base="t"):
        self.assertEqual((result.status, result.stdout, result.lines), (0, b"", baseline.lines))
        self.assertEqual(self.output_of(program, folder, base), baseline.output)

    def assertPrefix(self, output, expected):
        self.assertIsNotNone(output, "no output file")
        self.assertEqual(output, expected[:len(output)], "the output is not a prefix of the undisturbed one")


# Mounts made for a test: a small tmpfs, for a disk that really fills up, and an
# overlay, for a file seen through a stacked file system. Only root may mount, so
# the cases that do are a group of their own.
AS_ROOT = runner.Group("root", runner.ROOT)


@contextlib.contextmanager
def mounted(kind, options, source="dbconv-faults"):
    """A file system of type `kind`, mounted with `options` on a temporary folder, for a case of AS_ROOT.
    Where it cannot be had the case skips itself, which fails under CI (support.runner.main)."""
    mount = shutil.which("mount")
    if mount is None:
        raise unittest.SkipTest("mount is not installed (apt-get install mount)")
    point = tempfile.mkdtemp(prefix=f"dbconv-{kind}-")
    try:
        done = subprocess.run([mount, "-t", kind, "-o", options, source, point],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if done.returncode != 0:
            raise unittest.SkipTest(f"mount -t {kind} was refused: {done.stderr.strip()}")
        try:
            yield point
        finally:
            subprocess.run(["umount", point], check=True, stdin=subprocess.DEVNULL)
    finally:
        os.rmdir(point)


def tmpfs(size, options=""):
    """A tmpfs of `size` bytes (whole pages), writable by everyone, mounted on a temporary folder."""
    return mounted("tmpfs", f"size={size},mode=0777" + ("," + options if options else ""))


def overlay(folder, upper_folder=None, options=""):
    """An overlay mount over `folder`/lower, whose files it shows under another device number; its upper
    layer is in `upper_folder` (by default `folder` too), and `options` are added to the mount's."""
    layers = {name: os.path.join(folder if name == "lower" else upper_folder or folder, name)
              for name in ("lower", "upper", "work")}
    for path in layers.values():
        os.makedirs(path, exist_ok=True)
    return mounted("overlay", "lowerdir={lower},upperdir={upper},workdir={work}".format(**layers)
                   + ("," + options if options else ""), "overlay")


def free_bytes(folder):
    info = os.statvfs(folder)
    return info.f_bavail * info.f_frsize


def remount_read_only(point):
    subprocess.run(["mount", "-o", "remount,ro", point], check=True, stdin=subprocess.DEVNULL)


# libfiu: one call of a libc function fails, once, with a chosen errno.
#
# fiu-run 1.1 can fail a call always or at a probability, optionally only once
# ("onetime"). Its generator is x <- 1103515245 x + 12345 (mod 2^32), each
# call of an enabled point draws x / (2^32 - 1) and fails when the draw is below
# the probability; FIU_PRNG_SEED sets the first x. So a seed worked back from a
# draw of 0 fails exactly the nth call, and "onetime" lets every later call work.

FIU_POINTS = {"open": "posix/io/oc/open", "read": "posix/io/rw/read", "write": "posix/io/rw/write",
              "close": "posix/io/oc/close"}
FIU_LIBRARIES = "/usr/lib/fiu"  # where fiu-run itself takes its preload libraries from
FIU_PROBABILITY = 1e-6
_MULTIPLIER, _INCREMENT, _MODULUS = 1103515245, 12345, 1 << 32


def _fails(x):
    probability = struct.unpack("f", struct.pack("f", FIU_PROBABILITY))[0]  # libfiu keeps a float
    return probability > x / (_MODULUS - 1)


def seed_failing_call(n):
    """The FIU_PRNG_SEED with which the nth call of an enabled point, and no earlier one, fails."""
    inverse = pow(_MULTIPLIER, -1, _MODULUS)
    x = 0
    for _ in range(n):
        x = inverse * (x - _INCREMENT) % _MODULUS
    seed = x
    for call in range(1, n + 1):
        x = (_MULTIPLIER * x + _INCREMENT) % _MODULUS
        assert _fails(x) == (call == n), (n, call)
    return str(seed - _MODULUS if seed >= 1 << 31 else seed)  # libfiu reads it with atoi


def fiu_missing():
    """Why libfiu cannot be used here, or None."""
    if shutil.which("fiu-run") is None:
        return "fiu-run is not installed (apt-get install fiu-utils)"
    for library in ("fiu_run_preload.so", "fiu_posix_preload.so"):
        if not os.path.exists(os.path.join(FIU_LIBRARIES, library)):
            return f"{FIU_LIBRARIES}/{library} is missing (apt-get install libfiu0)"
    return None


FIU = runner.Need(fiu_missing)


_runtimes = {}


def sanitizer_runtime(prog):
    """The AddressSanitizer runtime `prog` is linked with, or None."""
    if prog not in _runtimes:
        listing = subprocess.run(["ldd", prog], capture_output=True, text=True).stdout
        found = re.search(r"=>\s*(\S*libasan\.so[.\d]*)", listing)
        _runtimes[prog] = found.group(1) if found else None
    return _runtimes[prog]


def fiu_launch(prog, commands, seed=None):
    """The launcher and environment that run `prog` with the fiu `commands` applied.

    Remote control is off (-f ""), since the programs leave by _exit and would
    leave its named pipes behind. AddressSanitizer must be the first library
    loaded, and fiu-run puts its own first; for an instrumented program the
    same three variables fiu-run exports are set here, with ASan's runtime first.
    """
    env = {"FIU_PRNG_SEED": seed} if seed is not None else {}
    runtime = sanitizer_runtime(prog)
    if runtime is None:
        launcher = ["fiu-run", "-x", "-f", ""]
        for command in commands:
            launcher += ["-c", command]
        return launcher, env
    env.update(FIU_ENABLE="\n".join(commands), FIU_CTRL_FIFO="",
               LD_PRELOAD=" ".join([runtime, os.path.join(FIU_LIBRARIES, "fiu_run_preload.so"),
                                    os.path.join(FIU_LIBRARIES, "fiu_posix_preload.so")]))
    return [], env


def failing_call(point, err, n):
    """fiu command and seed that fail the nth call of `point` (open, read, write, close) once with `err`."""
    command = (f"enable_random name={FIU_POINTS[point]},probability={FIU_PROBABILITY},"
               f"failinfo={err},onetime")
    return [command], seed_failing_call(n)

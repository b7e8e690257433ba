"""Shared support for the tests of the DOS programs: a session over the test's
folder with the .COM files in C:\\BIN, in DOSBox or on FreeDOS in qemu, the
console lines read back from the screen, and the folder's files as DOS names
them (case-blind).

CTest names the .COM files (SDFOUT, TAGPRG, FLDPRG), the screen probe
(DBCONV_PROBE), the DOS that runs them (DBCONV_DOS_RUNNER: dosbox, the default,
or freedos) and, for the comparisons, the Linux build (DBCONV_LINUX_BUILD). The
same test script runs on either DOS; where the two answer differently, it asks
`on_freedos()` which one it is on.
"""

import os
import re
import subprocess
import sys
import unittest

from support import dbfbuild, dosbox, examples, freedos, mdxbuild, process, programs, runner

PROGRAMS = tuple(program.name for program in programs.PROGRAMS)
RUNNERS = {"dosbox": dosbox, "freedos": freedos}
# What each runner needs on PATH.
RUNNER_TOOLS = {"dosbox": ("dosbox",), "freedos": freedos.TOOLS}


def dos_runner():
    """The name of the DOS that the tests run on."""
    name = os.environ.get("DBCONV_DOS_RUNNER", "dosbox")
    if name not in RUNNERS:
        raise ValueError(f"DBCONV_DOS_RUNNER is {name!r}, not one of {', '.join(RUNNERS)}")
    return name


def on_freedos():
    """Whether the tests run on FreeDOS's kernel rather than in DOSBox."""
    return dos_runner() == "freedos"


# The rows of the banner and of the not-found or completion line.
BANNER_ROWS = range(5, 9)
RESULT_ROW = 10
# Each program's banner as the screen shows it (a row's last blanks are not seen).
BANNERS = {program.name: [line.rstrip(" ") for line in program.banner] for program in programs.PROGRAMS}
# Each program's example: (input name, its bytes, the base name, its expected output in tests/<program>/expected).
EXAMPLES = {name: (input_file.upper(), examples.EXAMPLES[input_file], base, output)
            for name, input_file, base, output in examples.EXAMPLE_RUNS}


def output_of(program, base):
    """The name DOS gives `program`'s output for `base`."""
    return base.upper() + programs.BY_NAME[program].output_extension.upper()


# program: (input name, its bytes, output name), each output longer than a floppy's cluster.
BIG_INPUTS = {
    "sdfout": ("BIG.DBF", dbfbuild.table([("A", "C", 40, 0)], [(" ", [f"record {n:05}".ljust(40, ".")])
                                                              for n in range(500)]), "BIG.ASC"),
    "fldprg": ("WIDE.DBF", dbfbuild.table([(f"FIELD{i}", "C", 5, 0) for i in range(100)], []), "WIDE.DBS"),
    "tagprg": ("TAGS.MDX", mdxbuild.index([mdxbuild.Tag(f"TAG{e}", f"KEY{e}+NAME", "X>1") for e in range(32)]),
               "TAGS.IDX"),
}


def completion(program, base):
    """The completion line of `program` for `base`."""
    return programs.BY_NAME[program].completion(base)


def probe():
    """The path of PROBE.COM, which CTest names in DBCONV_PROBE."""
    path = os.environ.get("DBCONV_PROBE")
    if not path:
        raise unittest.SkipTest("DBCONV_PROBE is not set; run the tests through ctest in the DOS build")
    return path


def console_lines(screen):
    """The console lines that a screen shows, as a Linux program writes them without a terminal:
    the banner rows, then each line from row 10 on, a line that fills its row going on in the next,
    and the blanks before the line's column left out."""
    lines = [screen.row(r) for r in BANNER_ROWS]
    text = ""
    for row in range(RESULT_ROW, screen.rows + 1):
        shown = screen.row(row)
        if not shown:
            break
        text += shown
        if len(shown) < screen.columns:
            lines.append(text.lstrip(" "))
            text = ""
    return lines + ([text.lstrip(" ")] if text else [])


def dos_path(path):
    """A relative host path as DOS writes it."""
    return path.replace("/", "\\")


def files_of(folder):
    """{name in lower case, '/' between folders: bytes, or None for a folder} of every file under `folder`."""
    found = {}
    for top, folders, names in os.walk(folder):
        for name in folders + names:
            path = os.path.join(top, name)
            key = os.path.relpath(path, folder).lower()
            if os.path.isdir(path):
                found[key] = None
            else:
                with open(path, "rb") as f:
                    found[key] = f.read()
    return found


def put_files(folder, files):
    """Writes `files` ({relative name: bytes, or None for a folder}) under `folder`."""
    for name, data in files.items():
        path = os.path.join(folder, name)
        if data is None:
            os.makedirs(path, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def floppy(path, files, free_clusters, kib):
    """A FAT floppy image of `kib` KiB at `path` holding `files` ({name: bytes}) and a filler that leaves
    `free_clusters` clusters free; returns the size of a cluster."""
    freedos.mtools("mkfs.fat", "-C", path, str(kib))
    with open(path, "rb") as f:
        boot = f.read(14)
    cluster = int.from_bytes(boot[11:13], "little") * boot[13]
    freedos.put_on_image(path, files)
    listing = freedos.mtools("mdir", "-i", path, "::").decode("latin-1")
    room = int(re.search(r"([\d ]+) bytes free", listing).group(1).replace(" ", ""))
    freedos.put_on_image(path, {"FILL.BIN": b"\0" * (room - free_clusters * cluster)})
    os.chmod(path, 0o666)
    return cluster


def floppy_file(path, name):
    """The bytes of `name` on the floppy image, or None when it is not there."""
    done = subprocess.run(["mtype", "-i", path, "::" + name], capture_output=True)
    return done.stdout if done.returncode == 0 else None


class DosTest(process.FolderTest):
    """A test with a session of the runner's DOS over its folder, the three programs in C:\\BIN."""

    def setUp(self):
        super().setUp()
        self.session = RUNNERS[dos_runner()].Session(self.folder, probe())
        os.makedirs(self.path("BIN"))
        for name in PROGRAMS:
            with open(programs.path(name), "rb") as f:
                self.write(os.path.join("BIN", name.upper() + ".COM"), f.read())

    def command(self, program, args=()):
        """The DOS command that runs `program` from C:\\BIN with `args`."""
        return " ".join([f"C:\\BIN\\{program.upper()}"] + [dos_path(a) for a in args])

    def dos_run(self, program, args=(), directory="C:\\", screen=True):
        """Adds a run of `program` with `args` in `directory` to the session."""
        return self.session.run(self.command(program, args), directory, screen)

    def assertVectorsGivenBack(self):
        """Every run of the session left the vectors 1Bh, 23h and 24h as the shell had them."""
        self.assertEqual(len(self.session.vectors), 12)
        kept = [run for run in self.session.runs if run.vectors != self.session.vectors]
        self.assertEqual(kept, [], "runs that did not give back every vector")

    def assertConverted(self, run, program, folder):
        """`program`'s example converted in `folder` (of C:): status 0, the completion line, its expected output."""
        base, expected = EXAMPLES[program][2:]
        self.assertEqual((run.status, run.stdout), (0, b""))
        self.assertEqual(console_lines(run.screen)[4:], [completion(program, base)])
        self.assertEqual(self.read(os.path.join(folder, output_of(program, base))),
                         examples.expected_output(program, expected))

    def assertFailure(self, run, number):
        """A failure message with `number` on standard output, as the status too, and the banner alone."""
        match = programs.FAILURE.match(run.stdout)
        self.assertIsNotNone(match, run.stdout)
        self.assertEqual(run.stdout[14:17], b"%03d" % number, run.stdout)
        self.assertEqual(run.status, number)
        self.assertEqual(console_lines(run.screen)[4:], [])


def freedos_image_need():
    """FreeDOS's boot floppy, which the FreeDOS runner boots a copy of."""
    def missing():
        path = freedos.image()
        return None if os.path.exists(path) else f"no FreeDOS boot floppy at {path} (set DBCONV_FREEDOS_IMAGE)"
    return runner.Need(missing)


def main(tools=(), needs=(), not_here=(), runners=tuple(RUNNERS)):
    """Runs the tests of a script (support.runner.main) on the runner's DOS, which must be one of `runners`:
    they need that DOS's tools (and FreeDOS's boot floppy), and `tools` and `needs` besides."""
    name = dos_runner()
    if name not in runners:
        print(f"these tests are for {' and '.join(runners)}, not {name}: ctest must not run them there")
        sys.exit(1)
    own = (freedos_image_need(),) if name == "freedos" else ()
    runner.main(tools=tuple(RUNNER_TOOLS[name]) + tuple(tools), needs=own + tuple(needs), not_here=not_here)

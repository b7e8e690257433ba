"""Shared support for the tests of the DOS programs: a DOSBox session over the
test's folder with the .COM files in C:\\BIN, the console lines read back from
the screen, and the folder's files as DOS names them (case-blind).

CTest names the .COM files (SDFOUT, TAGPRG, FLDPRG), the screen probe
(DBCONV_PROBE) and, for the comparisons, the Linux build (DBCONV_LINUX_BUILD).
"""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import e2e_support as e2e  # noqa: E402
import dosbox  # noqa: E402
import same_as_native  # noqa: E402

PROGRAMS = ("sdfout", "fldprg", "tagprg")
# The rows of the banner and of the not-found or completion line.
BANNER_ROWS = range(5, 9)
RESULT_ROW = 10
# Each program's banner as the screen shows it (a row's last blanks are not seen).
BANNERS = {
    "sdfout": [e2e.CREDIT_LINE, "This module translates .DBF data into ASCII text file     dbfile.ASC",
               " " * 54 + e2e.NOTICE, "SYNTAX:  C>sdfout filename"],
    "fldprg": [e2e.CREDIT_LINE, "This module translates the .DBF file Structure to a .PRG compatible",
               "text file named filename.dbS" + " " * 25 + e2e.NOTICE, "SYNTAX:  C>fldprg filename"],
    "tagprg": [e2e.CREDIT_LINE, "This module translates the .MDX TAGS definition to a .PRG compatible",
               "text file named filename.IDX" + " " * 26 + e2e.NOTICE, "SYNTAX:  C>tagprg filename"],
}
COMPLETION = {"sdfout": ("A DBF compatible text file of type sdf has been written to ", ".ASC"),
              "fldprg": ("A dBASE Program file (type .PRG) has been written to ", ".DBS"),
              "tagprg": ("A dBASE Program file (type .PRG) has been written to ", ".idx")}


def completion(program, base):
    """The completion line of `program` for `base`."""
    text, extension = COMPLETION[program]
    return text + base + extension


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


def without_location(stdout):
    """`stdout` with a failure message's location masked: a place in each binary, compared by form alone."""
    return same_as_native.LOCATION.sub(rb"\1XXXX\2", stdout)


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


class DosTest(e2e.FolderTest):
    """A test with a DOSBox session over its folder, the three programs in C:\\BIN."""

    def setUp(self):
        super().setUp()
        self.session = dosbox.Session(self.folder, probe())
        os.makedirs(self.path("BIN"))
        for name in PROGRAMS:
            with open(e2e.program(name), "rb") as f:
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

    def assertFailure(self, run, number):
        """A failure message with `number` on standard output, as the status too, and the banner alone."""
        match = same_as_native.LOCATION.fullmatch(run.stdout)
        self.assertIsNotNone(match, run.stdout)
        self.assertEqual(run.stdout[14:17], b"%03d" % number, run.stdout)
        self.assertEqual(run.status, number)
        self.assertEqual(console_lines(run.screen)[4:], [])


def main(tools=(), needs=(), not_here=()):
    """Runs the tests of a script (e2e_support.main): they need dosbox, and `tools` and `needs` besides."""
    e2e.main(tools=("dosbox",) + tuple(tools), needs=needs, not_here=not_here)

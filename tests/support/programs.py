"""The three programs as the tests know them, in one list: each one's name,
the extensions of its input and its output, its completion line, its banner
and its example; what they share: the failure line, how a console line shows
a control byte, and the word on what a script left out; where the built ones
are (SDFOUT, TAGPRG and FLDPRG in the environment, as CTest sets them) and
which host's they are (DBCONV_HOST: linux, windows or dos).
"""

import os
import re
import unittest
from typing import NamedTuple

CREDIT_LINE = "dBASE IV Converter Suite: tagprg, fldprg and sdfout - dbconv project"
NOTICE = "Free software."
# The line of a failure, on standard output: the failure number, and the location in the binary
# of the call that failed, which differs from binary to binary.
FAILURE = re.compile(rb"\ARuntime error (\d{3}) at 0000:([0-9A-F]{4})\.\r\n\Z")
LOCATION = re.compile(rb"(Runtime error \d{3} at 0000:)[0-9A-F]{4}(\.\r\n)")


class Program(NamedTuple):
    """One of the three programs: its name; the extension of its input and that of its output, as their
    files are named (lower case); its completion line, {} standing for the base name; the two lines of its
    banner between the credit line and the syntax line; and the input in examples/ that it converts."""

    name: str
    input_extension: str
    output_extension: str
    completion_line: str
    banner_lines: tuple
    example: str

    def completion(self, base):
        """The console line of a run for `base` that completed."""
        return self.completion_line.format(base)

    def not_found(self, base):
        """The console line of a run for `base` that found no input."""
        return base + self.input_extension + " not found"

    @property
    def banner(self):
        """The four lines of the banner, as the program writes them; the last one ends in a blank."""
        return [CREDIT_LINE, *self.banner_lines, f"SYNTAX:  C>{self.name} filename "]

    @property
    def path(self):
        return path(self.name)


SDFOUT = Program("sdfout", ".dbf", ".asc", "A DBF compatible text file of type sdf has been written to {}.ASC",
                 ("This module translates .DBF data into ASCII text file     dbfile.ASC", " " * 54 + NOTICE),
                 "parts.dbf")
FLDPRG = Program("fldprg", ".dbf", ".dbs", "A dBASE Program file (type .PRG) has been written to {}.DBS",
                 ("This module translates the .DBF file Structure to a .PRG compatible",
                  "text file named filename.dbS" + " " * 25 + NOTICE), "staff.dbf")
TAGPRG = Program("tagprg", ".mdx", ".idx", "A dBASE Program file (type .PRG) has been written to {}.idx",
                 ("This module translates the .MDX TAGS definition to a .PRG compatible",
                  "text file named filename.IDX" + " " * 26 + NOTICE), "parts.mdx")
PROGRAMS = (SDFOUT, FLDPRG, TAGPRG)
BY_NAME = {program.name: program for program in PROGRAMS}


def path(name):
    """Path of a built program, from the environment variable of its name in upper case."""
    found = os.environ.get(name.upper())
    if not found:
        raise unittest.SkipTest(f"{name.upper()} is not set; run the tests through ctest")
    return found


def host():
    """The host whose programs are under test: linux (native or under qemu-user), windows (under wine) or dos."""
    return os.environ.get("DBCONV_HOST") or "linux"


def windows_build():
    """True when the programs under test are the Windows ones, run under wine."""
    return host() == "windows"


def shown_in_a_line(text):
    """`text` (str or bytes) as a console line or a script's comment shows it: each control byte and DEL as ?."""
    if isinstance(text, bytes):
        return shown_in_a_line(text.decode("latin-1")).encode("latin-1")
    return "".join("?" if ord(c) < 0x20 or c == "\x7f" else c for c in text)


def left_out_line(comments, parts, what, base, extension):
    """The console line after the completion line when `comments` of the `parts` `what` (fields, tags) of
    an input were written as comments; `base` and `extension` as the completion line has them."""
    verb = "is" if comments == 1 else "are"
    return f"{comments} of {parts} {what} {verb} left out: see the comments in {base}{extension}"


def without_location(stdout):
    """`stdout` with a failure line's location masked: a place in each binary, compared by form alone."""
    return LOCATION.sub(rb"\1XXXX\2", stdout)

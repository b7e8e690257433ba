"""The programs under test: where the built ones are (SDFOUT, TAGPRG and
FLDPRG in the environment, as CTest sets them) and which host's they are
(DBCONV_HOST: linux, windows or dos), and the lines of the banner that every
program shares.
"""

import os
import unittest

CREDIT_LINE = "dBASE IV Converter Suite: tagprg, fldprg and sdfout - dbconv project"
NOTICE = "Free software."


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

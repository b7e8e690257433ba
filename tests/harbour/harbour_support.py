"""Support for the harbour_ tests: Harbour, an xBase compiler and runtime, built
once from ../shared/harbour/harbour-core.tar.xz into a cache outside the build
folder, and host.prg, the Harbour program that opens a table and runs dbconv's
outputs in it.

The build lands in ${XDG_CACHE_HOME:-~/.cache}/dbconv/harbour-<sha256 of the
tarball>, so that a rebuild, a new build folder or the sanitizer build finds it
there. It is made in a folder of its own beside that name and renamed into
place when complete, under a lock, so that two ctest runs that start it at once
build it once and neither sees half of it.
"""

import fcntl
import os
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import time
import types

from support import places, runner

HERE = os.path.dirname(os.path.abspath(__file__))

# DBCONV_HARBOUR_TARBALL names another tarball; by default it is in the shared folder (DBCONV_SHARED).
TARBALL = os.environ.get("DBCONV_HARBOUR_TARBALL") or places.shared_path("harbour", "harbour-core.tar.xz")
HOST_SOURCE = os.path.join(HERE, "host.prg")
# The build's share of the machine, which the tests share with other work.
BUILD_JOBS = min(6, os.cpu_count() or 1)
# Harbour's optional parts that use a library of the system (terminals, X11, the mouse) are left out, and
# the zlib and PCRE it carries are used, so that it builds alike with gcc, make and the C library alone.
BUILD_ENVIRONMENT = {"HB_BUILD_CONTRIBS": "no", "HB_WITH_ZLIB": "local", "HB_WITH_PCRE": "local",
                     "HB_WITH_CURSES": "no", "HB_WITH_SLANG": "no", "HB_WITH_X11": "no", "HB_WITH_GPM": "no"}

# The host's exit statuses (host.prg): a runtime error, a text that does not compile.
STOPPED_BY_ERROR = 2
NOT_COMPILED = 3

# Table header bytes that Harbour's DBFCDX reads differently from dBASE IV.
VERSION_OFFSET = 0
PRODUCTION_INDEX_OFFSET = 28
# DBFCDX refuses the version bytes of dBASE IV with a memo file, dBASE IV's own and the one Perl XBase
# writes for its dBASE IV kind, and opens dBASE III's in their place; every other table keeps its own.
DBASE_IV_WITH_MEMO = (0x8B, 0x84)
DBASE_III_WITH_MEMO = 0x83
MEMO_BLOCK = 512


def load_test_module(folder, script):
    """The test script tests/FOLDER/SCRIPT as a module of its own name (FOLDER_SCRIPT)."""
    path = os.path.join(places.TESTS, folder, script)
    module = types.ModuleType(folder + "_" + os.path.splitext(script)[0])
    module.__file__ = path
    sys.modules[module.__name__] = module
    with open(path, encoding="utf-8") as f:
        exec(compile(f.read(), path, "exec"), module.__dict__)
    return module


def tarball():
    """The Harbour tarball, or None when ../shared is not beside the checkout."""
    path = os.path.normpath(TARBALL)
    return path if os.path.isfile(path) else None


def _tarball_missing():
    if tarball() is not None:
        return None
    return f"Harbour's tarball {os.path.normpath(TARBALL)} is not present (../shared beside the checkout)"


# What every Harbour test needs, for support.runner.main and stop_unless_met.
TARBALL_NEED = runner.Need(_tarball_missing)


def cache_folder():
    home = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(home, "dbconv")


def installed_folder(path):
    """Where the build of the tarball at `path` is cached."""
    return os.path.join(cache_folder(), "harbour-" + places.sha256(path))


def _extract(path, folder):
    with tarfile.open(path) as archive:
        for member in archive.getmembers():
            if member.name.startswith("/") or ".." in member.name.split("/"):
                raise RuntimeError(f"{path}: {member.name} lies outside the folder it unpacks into")
        archive.extractall(folder)


def build(path):
    """Harbour's installed folder for the tarball at `path`, built unless the cache holds it; and the
    seconds the build took, or None when it was there already."""
    final = installed_folder(path)
    os.makedirs(cache_folder(), exist_ok=True)
    with open(final + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.isdir(final):
            return final, None
        # A folder of a build that was stopped half-way; with the lock held, no build is under way in it.
        building = os.path.basename(final) + ".building-"
        for name in os.listdir(cache_folder()):
            if name.startswith(building):
                shutil.rmtree(os.path.join(cache_folder(), name), ignore_errors=True)
        started = time.monotonic()
        work = tempfile.mkdtemp(prefix=building, dir=cache_folder())
        try:
            _extract(path, work)
            source = os.path.join(work, "harbour")
            prefix = os.path.join(work, "installed")
            log = os.path.join(work, "build.log")
            environment = dict(os.environ, HB_INSTALL_PREFIX=prefix, **BUILD_ENVIRONMENT)
            with open(log, "wb") as out:
                done = subprocess.run(["make", f"-j{BUILD_JOBS}", "install"], cwd=source, env=environment,
                                      stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
            if done.returncode != 0:
                with open(log, "rb") as f:
                    tail = f.read()[-4000:].decode("utf-8", "replace")
                raise RuntimeError(f"Harbour's build failed with status {done.returncode}:\n{tail}")
            os.rename(prefix, final)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        return final, time.monotonic() - started


def compile_host(installed, output):
    """Builds host.prg into the program `output` with the installed Harbour's hbmk2."""
    done = subprocess.run([os.path.join(installed, "bin", "hbmk2"), HOST_SOURCE, "-gtcgi", "-o" + output,
                           "-q", "-w3", "-es2"], cwd=os.path.dirname(output), stdin=subprocess.DEVNULL,
                          capture_output=True)
    if done.returncode != 0:
        raise RuntimeError("hbmk2 could not build host.prg:\n" + (done.stdout + done.stderr).decode("utf-8", "replace"))


def host():
    """The host program that the harbour_build fixture built (DBCONV_HARBOUR_HOST, set by CTest)."""
    path = os.environ.get("DBCONV_HARBOUR_HOST")
    if not path:
        raise RuntimeError("DBCONV_HARBOUR_HOST is not set; run the tests through ctest")
    if not os.path.exists(path):
        raise RuntimeError(f"{path} is missing: the harbour_build test makes it")
    return path


class HostRun:
    """What one run of the host gave: its status, its lines split at tabs, and the compiler's errors."""

    COMPILER_ERROR = re.compile(r"\((\d+)\) Error (\S+)\s+(.*)")

    def __init__(self, completed):
        self.status = completed.returncode
        self.lines = [line.split("\t") for line in completed.stdout.decode("latin-1").splitlines()]
        self.stderr = completed.stderr.decode("latin-1")

    def words(self, first):
        return [line[1:] for line in self.lines if line[0] == first]

    def compile_errors(self):
        """(line number in the compiled text, message) of each error the compiler gave."""
        return [(int(m.group(1)), f"{m.group(2)} {m.group(3).strip()}")
                for m in map(self.COMPILER_ERROR.search, self.stderr.splitlines()) if m]

    def error(self):
        """(message, procedure, line number in it) of the runtime error that stopped the host, or None."""
        found = self.words("error")
        return (found[0] + [None, None])[:3] if found else None

    def refusal(self):
        """Why the host refused its work: the runtime error's message, else what it wrote to stderr."""
        error = self.error()
        return error[0] if error else self.stderr.strip()


def run_host(args, folder):
    completed = subprocess.run([host()] + list(args), cwd=folder, stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=300)
    return HostRun(completed)


# ---- what Harbour is expected to refuse ---------------------------------------------------------

def assert_refuses_as_listed(test, label, refused, listed):
    """Asserts in `test` that Harbour refused just the listed items of the case `label`, each for its listed
    reason. `refused` maps each item that Harbour refused to its message; `listed`, each item that it must
    refuse to (the start of that message, why). An item it takes, or one it refuses that is not listed, fails;
    gives a line for each refusal, with its reason."""
    test.assertEqual(sorted(refused), sorted(listed), f"{label}: what Harbour refuses ({refused}), against what is "
                     "listed")
    lines = []
    for item, message in sorted(refused.items()):
        start, why = listed[item]
        test.assertTrue(message.startswith(start), f"{label}, {item}: Harbour gives {message!r}, not {start!r}")
        lines.append(f"refused as listed: {label}, {item}: {why} (Harbour: {message})")
    return lines


# ---- tables as Harbour opens them ---------------------------------------------------------------

def descriptors(data):
    """(name, type letter, width, decimals) of each field descriptor, within the header length."""
    header_length = struct.unpack_from("<H", data, 8)[0]
    fields, at = [], 32
    while at + 32 <= min(len(data), header_length) and data[at] != 0x0D:
        d = data[at:at + 32]
        fields.append((d[:11].split(b"\x00")[0].decode("latin-1"), chr(d[11]), d[16], d[17]))
        at += 32
    return fields


def has_memo(data):
    return any(kind == "M" for _, kind, _, _ in descriptors(data))


def empty_memo_file():
    """A memo file with no memo texts: its next free block is 1."""
    return struct.pack("<I", 1).ljust(MEMO_BLOCK, b"\x00")


def put_table(folder, name, data, memo=None):
    """Writes the table `data` as NAME.dbf in `folder` in the form that DBFCDX opens: dBASE III's
    version byte for dBASE IV's with memo, no production index named (DBFCDX would look for a .cdx), and
    a memo file (`memo`, or an empty one) when it has memo fields. Gives the path of the table."""
    opened = bytearray(data)
    if opened[VERSION_OFFSET] in DBASE_IV_WITH_MEMO:
        opened[VERSION_OFFSET] = DBASE_III_WITH_MEMO
    opened[PRODUCTION_INDEX_OFFSET] = 0
    path = os.path.join(folder, name + ".dbf")
    with open(path, "wb") as f:
        f.write(opened)
    if has_memo(data):
        with open(os.path.join(folder, name + ".dbt"), "wb") as f:
            f.write(memo if memo is not None else empty_memo_file())
    return path


# ---- expressions as Harbour gives them back -----------------------------------------------------

# Harbour keeps a tag's key and FOR as its preprocessor wrote them out: the blanks as they stood, but
# each logical operator and constant as one spelling (.NOT. as !, .Y. as .T.), != as <>, ** as ^, and a
# string in double quotes. A word between dots is an operator or a constant; a dot between digits is not.
_DOTTED = {".NOT.": "!", ".AND.": ".AND.", ".OR.": ".OR.", ".T.": ".T.", ".Y.": ".T.", ".F.": ".F.",
           ".N.": ".F."}
_TOKEN = re.compile(r"""("[^"]*"|'[^']*'|\[[^\]]*\])|(\.[A-Za-z]+\.)|(!=|\*\*)|(.)""", re.DOTALL)


def as_harbour_writes(expression):
    """The text `expression` (bytes) as Harbour's ordKey() and ordFor() give it back."""
    out = []
    for text, dotted, operator, other in _TOKEN.findall(expression.decode("latin-1")):
        if text:
            body = text[1:-1]
            out.append(text if text[0] == '"' or '"' in body else '"' + body + '"')
        elif dotted:
            out.append(_DOTTED.get(dotted.upper(), dotted))
        elif operator:
            out.append({"!=": "<>", "**": "^"}[operator])
        else:
            out.append(other)
    return "".join(out).encode("latin-1")


def hex_text(word):
    return bytes.fromhex(word)

"""Shared support for the end-to-end tests: runs a built program in a
temporary folder, detached from any terminal, and finds the real fixtures.

The programs' paths come from the environment (SDFOUT, TAGPRG, FLDPRG), as
CTest sets them; for the Windows build CTest also names the launcher that runs
them (DBCONV_LAUNCHER, wine) and the host (DBCONV_HOST: windows, dos). main()
runs a script's cases as ctest tests, one for each group of them.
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


def shared_path(*parts):
    """A path inside the shared folder beside the checkout (DBCONV_SHARED, as CTest sets it, or ../shared)."""
    return os.path.join(os.environ.get("DBCONV_SHARED") or os.path.join(SOURCE, "..", "shared"), *parts)


def fixtures_dir(kind):
    """The folder of real files of `kind` (dbf, mdx), or None when it is not present."""
    path = shared_path("fixtures", kind)
    return path if os.path.isdir(path) else None


def files_in(folder, extension=""):
    """(name, path) of each file in `folder` whose name ends in `extension` (any letter case), by name."""
    if folder is None:
        raise AssertionError("no such folder: the shared fixtures are not present")
    return [(n, os.path.join(folder, n)) for n in sorted(os.listdir(folder)) if n.lower().endswith(extension)]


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


def dbf_descriptors(data):
    """A table's field descriptors as the programs walk them: the 32-byte blocks from offset 32 up to one
    that begins with 0x0D or the end of the file, where a block cut short is none."""
    blocks = []
    for at in range(32, len(data) - 31, 32):
        if data[at] == 0x0D:
            break
        blocks.append(data[at:at + 32])
    return blocks


def dbf_reads_wide(data):
    """Whether a table's character fields are read wide, each at its width byte plus 256 times its decimal
    byte: only where that differs from the width bytes alone and the record length (offset 10, with the
    deletion flag) bears it out."""
    narrow = wide = 0
    for d in dbf_descriptors(data):
        width, decimals = d[16], d[17]
        narrow += width
        wide += width + (256 * decimals if d[11] == ord("C") else 0)
    return wide != narrow and wide + 1 == (data[10] | data[11] << 8)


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


def fldprg_report(base, data, script):
    """The console lines after the banner of a completed fldprg run for `base` on the table `data` (bytes),
    which wrote `script`: the completion line, and the word on the fields its comments stand for, or on
    the table name that it could not type."""
    lines = ["A dBASE Program file (type .PRG) has been written to " + base + ".DBS"]
    if script.startswith(b"* the table name "):
        return lines + [f"The table name cannot be typed in dBASE IV: see {base}.DBS"]
    comments = sum(line.startswith(b"* field ") for line in script.split(b"\r\n"))
    return lines + ([left_out_line(comments, len(dbf_descriptors(data)), "fields", base, ".DBS")] if comments else [])


def tagprg_report(base, script):
    """The console lines after the banner of a completed tagprg run for `base` that wrote `script`: the
    completion line, and the word on the tags that its comments stand for, each tag having one line."""
    lines = script.split(b"\r\n")
    comments = sum(line.startswith(b"* tag ") for line in lines)
    tags = comments + sum(line.startswith(b"index on ") for line in lines)
    report = ["A dBASE Program file (type .PRG) has been written to " + base + ".idx"]
    return report + ([left_out_line(comments, tags, "tags", base, ".idx")] if comments else [])


def fldprg_untypeable_name_script(name):
    """The whole .dbs that fldprg writes for a table whose base name `name` (bytes) dBASE IV cannot type."""
    return b"* the table name " + shown_in_a_line(name) + b" cannot be typed in dBASE IV: rename the table\r\n"


def fldprg_comment_head(name, place=None):
    """The start of a comment of fldprg's on a field: its name, or for a field without one its `place`
    among the descriptors, from 1."""
    return b"* field " + (name or b"number %d" % place if place else name) + b" skipped: "


def fldprg_skip_comment(name, type_byte, width, decimals, wide=False, place=None):
    """The comment that fldprg writes in place of a field's keystrokes for the field itself (its type, its
    width or its decimals), or None when it types the field. `width` and `decimals` are the descriptor's
    bytes; in a table read `wide` (dbf_reads_wide), a character field's decimal byte is the high byte of its
    width. A field without a name is named by its `place`."""
    head = fldprg_comment_head(name, place)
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


def fldprg_name_comment(name, place, typed):
    """The comment that fldprg writes for a field its type and width leave typeable, when the design screen
    would refuse its name: an empty one, or one of the names `typed` before it (upper case); else None,
    and the name joins `typed`."""
    if not name:
        return fldprg_comment_head(name, place) + b"it has no name"
    if name.upper() in typed:
        return fldprg_comment_head(name) + b"an earlier field has the same name"
    typed.add(name.upper())
    return None


def fldprg_name_expression(name):
    """A field name as fldprg's keyboard line types it: apostrophe strings, with each apostrophe as "'" and
    each ampersand as chr(38), joined by +."""
    pieces = {b"'": b"\"'\"", b"&": b"chr(38)"}
    return b"+".join(pieces.get(p, b"'" + p + b"'") for p in re.split(b"(['&])", name) if p) or b"''"


def contents_of(path):
    with open(path, "rb") as f:
        return f.read()


def sha256(path):
    return hashlib.sha256(contents_of(path)).hexdigest()


def in_ci():
    return os.environ.get("CI") == "true"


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


def windows_build():
    """True when the programs under test are the Windows ones, run under wine."""
    return host() == "windows"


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


# ---- How a script runs as ctest tests ------------------------------------------------------------
#
# A script's cases fall into groups, each registered as a ctest test of its own
# (dbconv_python_test(NAME SCRIPT GROUP GROUP) in tests/CMakeLists.txt), so that
# cases that always run never share a test with cases that may not: an unmarked
# case is in the group that always runs, and a Group marks the others with what
# they need (../shared, root, a tool). A group whose need is missing here does not
# run, and its test shows as skipped with the reason; so does a test in which any
# case skipped itself. A case that cannot apply to a host (a Unix permission
# under wine) is marked not_on that host and is not collected there at all.

SKIPPED = 77  # CTest's SKIP_RETURN_CODE for the scripts


class Need:
    """Something that a group of cases needs from this machine. `missing()` gives None when it is here,
    else the reason the group cannot run. Under CI=true a missing need fails the test, unless
    `ci_may_lack` (CI need not run as root)."""

    def __init__(self, missing, ci_may_lack=False):
        self.missing = missing
        self.ci_may_lack = ci_may_lack


def tools_need(tools):
    """The tools of `tools` on PATH."""
    return Need(lambda: missing_tools(tools))


def shared_need(*parts):
    """The folder ../shared/PARTS beside the checkout."""
    def missing():
        path = shared_path(*parts)
        return None if os.path.isdir(path) else f"{os.path.normpath(path)} is not present (../shared beside the checkout)"
    return Need(missing)


ROOT = Need(lambda: None if os.geteuid() == 0 else "needs root (run ctest as root)", ci_may_lack=True)


class Group:
    """A group of cases, named as its ctest registration names it, that runs only where `needs` are met.
    Used as a decorator on a test class or method."""

    def __init__(self, name, *needs):
        self.name = name
        self.needs = needs

    def __call__(self, target):
        target.dbconv_group = self
        return target


ALWAYS = Group("")
# The cases on the real tables and indexes of ../shared/fixtures.
FIXTURES = Group("fixtures", shared_need("fixtures"))


def host():
    """The host whose programs are under test: linux (native or under qemu-user), windows (under wine) or dos."""
    return os.environ.get("DBCONV_HOST") or "linux"


def not_on(host_name, reason):
    """Leaves the decorated test class or method out on `host_name`, for `reason`."""
    def mark(target):
        target.dbconv_not_on = dict(getattr(target, "dbconv_not_on", {}), **{host_name: reason})
        return target
    return mark


def only_on(host_name, reason):
    """Leaves the decorated test class or method out on every host but `host_name`, for `reason`."""
    def mark(target):
        target.dbconv_only_on = (host_name, reason)
        return target
    return mark


def _cases(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from _cases(item)
        else:
            yield item


def _mark(case, name, default=None):
    """A mark of the case's method, else of its class."""
    method = getattr(type(case), case._testMethodName, None)
    return getattr(method, name, getattr(type(case), name, default))


def _left_out_here(case):
    """Why `case` does not apply to this host, or None."""
    only = _mark(case, "dbconv_only_on")
    if only and only[0] != host():
        return only[1]
    return _mark(case, "dbconv_not_on", {}).get(host())


def _label(case):
    return case.id().removeprefix("__main__.")


def group_cases(module, name=""):
    """The cases of the test script `module` in the group `name` (by default the unmarked ones) that apply to
    this host, in order: those that main() runs for that group, for a script that runs another's cases."""
    every = _cases(unittest.defaultTestLoader.loadTestsFromModule(module))
    return [case for case in every if _mark(case, "dbconv_group", ALWAYS).name == name and _left_out_here(case) is None]


def _registered_groups(script):
    """The groups of `script` that ctest registers, from the list that CMake writes (DBCONV_GROUPS_FILE),
    or None outside ctest."""
    listing = os.environ.get("DBCONV_GROUPS_FILE")
    if not listing:
        return None
    groups = set()
    with open(listing) as f:
        for line in f.read().splitlines():
            path, _, group = line.partition("\t")
            if os.path.realpath(path) == script:
                groups.add(group)
    return groups


def _stop(status, lines):
    for line in lines:
        print(line)
    sys.stdout.flush()
    sys.exit(status)


def stop_unless_met(needs, lines=()):
    """Ends the script, after `lines`, when one of `needs` is missing: skipped (77) with the line
    "skipped: <reason>", or failed under CI=true, which must have everything (but what CI may lack)."""
    for need in needs:
        reason = need.missing()
        if reason is None:
            continue
        if in_ci() and not need.ci_may_lack:
            _stop(1, list(lines) + ["CI must have everything the tests need: " + reason])
        _stop(SKIPPED, list(lines) + ["skipped: " + reason])


def main(tools=(), needs=(), not_here=()):
    """Runs one group of the calling script's cases as one ctest test: the group named by --group NAME,
    or the unmarked cases; further arguments keep only the cases whose names hold one of them.

    `tools` and `needs` are what every group of the script needs; `not_here` lists (case, reason) of
    what the script leaves out on this host beyond its marked cases, said with the unmarked cases. The exit status is
    0 when every case ran and passed, 1 when one failed, and 77 (skipped) when a need is missing or a
    case skipped, with a line "skipped: <case>: <reason>" for each. Under CI=true a missing need fails
    (but for those that CI may lack), and so does a case that skips itself: where everything is
    installed, a case that may skip belongs in a group of its own."""
    arguments = sys.argv[1:]
    name = ""
    if "--group" in arguments:
        at = arguments.index("--group")
        name = arguments[at + 1]
        del arguments[at:at + 2]
    module = sys.modules["__main__"]
    script = os.path.realpath(module.__file__)
    every = list(_cases(unittest.defaultTestLoader.loadTestsFromModule(module)))
    here = [case for case in every if _left_out_here(case) is None]
    groups_here = {_mark(case, "dbconv_group", ALWAYS).name for case in here}
    registered = _registered_groups(script)
    if registered is not None and registered != groups_here:
        _stop(1, [f"no ctest test runs the group {g!r} of this script on {host()}: register it with "
                  f"dbconv_python_test(... GROUP {g})" for g in sorted(groups_here - registered)]
              + [f"the group {g!r} has no case on {host()}, but a ctest test runs it" for g in
                 sorted(registered - groups_here)])
    chosen = [case for case in every if _mark(case, "dbconv_group", ALWAYS).name == name]
    lines = [f"not on {host()}: {_label(case)}: {_left_out_here(case)}" for case in chosen if _left_out_here(case)]
    if not name:
        lines += [f"not on {host()}: {what}: {reason}" for what, reason in not_here]
    chosen = [case for case in chosen if _left_out_here(case) is None
              and (not arguments or any(a in case.id() for a in arguments))]
    if not chosen:
        _stop(1, lines + [f"no case of the group {name!r} runs on {host()}"])
    group = _mark(chosen[0], "dbconv_group", ALWAYS)
    stop_unless_met((tools_need(tools),) + tuple(needs) + group.needs, lines)
    for line in lines:
        print(line)
    sys.stdout.flush()
    result = unittest.TextTestRunner(verbosity=2).run(unittest.TestSuite(chosen))
    sys.stderr.flush()
    skipped = [f"skipped: {_label(case)}: {reason}" for case, reason in result.skipped]
    if skipped and in_ci():
        _stop(1, skipped + ["under CI=true every case must run: a case that may skip belongs in a group "
                            "of its own (e2e_support.Group)"])
    _stop(1 if not result.wasSuccessful() else SKIPPED if skipped else 0, skipped)

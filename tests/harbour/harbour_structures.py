"""Every .dbs that fldprg writes, run in Harbour as a program: for the
examples' tables and the real ones, each under its own name, the producers'
tables, and every table that the tests of tests/fldprg and tests/producers
run fldprg on, the table names that dBASE IV cannot type among them.

No engine at hand has dBASE IV's design screen, but the rest of each line is
Harbour's to read: the keyboard strings and their joins, set typeahead, the
type-ahead buffer itself, and how create takes its name. The lines are
compiled as they stand, after dbs_header.ch, which supplies what dBASE IV has
and Harbour lacks and hands create to the host's Design_Screen: that reports
the name create received and every key waiting for the design screen. The
keys, in order, must be those that design_keys says the script queues, and
the name must be the table's, as a literal; a script of one comment line
must run nothing.

Where Harbour's run of a script is not design_keys's reading of it,
DIFFERENCES says so, with the reason, for the scripts it selects: each of
those must differ just as it says, and no other script may differ at all.
"""

import os
import shutil
import tempfile
import unittest

from support import places, process, producers, programs, runner
import harbour_support as hb

HEADER = os.path.join(hb.HERE, "dbs_header.ch")
# The compiled text opens with the header's #include line and the procedure's own line.
LINES_BEFORE_THE_SCRIPT = 2
SCRIPT = "run.dbs"
# The tests that run fldprg on tables made for them: the .dbs of each run that completes is taken.
FLDPRG_TESTS = [("fldprg", "test_fldprg.py"), ("producers", "test_fldprg_replay.py")]
# The most keys Harbour's type-ahead buffer holds: SET TYPEAHEAD stops at 4096, one slot is kept free.
HARBOUR_MOST_KEYS = 4095


class Case:
    """One script: the base name fldprg was given, and the .dbs it wrote."""

    def __init__(self, label, base, script):
        self.label, self.base, self.script = label, base, script


class Difference:
    """Where Harbour's run of a script is not design_keys's reading of it: the scripts that `selects` picks
    (given design_keys's Run of each) must differ in a way that `difference` gives as a line starting with
    `message`, for the reason `why`."""

    def __init__(self, which, selects, message, why):
        self.which, self.selects, self.message, self.why = which, selects, message, why


DIFFERENCES = [
    Difference(
        f"more than {HARBOUR_MOST_KEYS} keys queued", lambda expected: expected.queued > HARBOUR_MOST_KEYS,
        f"the type-ahead holds {HARBOUR_MOST_KEYS} of",
        "Harbour's SET TYPEAHEAD goes no higher than 4096 and its buffer holds one key fewer than its size, "
        "dropping the rest; dBASE IV's goes to 32000, and fldprg sizes it to hold every key the script queues"),
    Difference(
        "a backtick in the table name", lambda expected: b"`" in (expected.created or b""),
        "not compiled: E0002 Unterminated string",
        "Harbour's preprocessor opens a string at a backtick, to be closed by an apostrophe (`text'), so the rest "
        "of such a name after create is an unclosed string; dBASE IV opens strings only at ', \" and ["),
]


def listed_difference(expected):
    """The difference listed for the script that design_keys read as `expected`, or None."""
    chosen = [d for d in DIFFERENCES if d.selects(expected)]
    assert len(chosen) <= 1, [d.which for d in chosen]
    return chosen[0] if chosen else None


def script_of(base, table):
    """The .dbs that fldprg writes for the table `table` (bytes), given as BASE.dbf."""
    folder = tempfile.mkdtemp(prefix="dbconv-harbour-")
    try:
        with open(os.path.join(folder, base + ".dbf"), "wb") as f:
            f.write(table)
        result = process.run(programs.path("fldprg"), [base], folder)
        assert (result.status, result.stdout) == (0, b""), (base, result.status, result.stdout)
        return places.contents_of(os.path.join(folder, base + ".dbs"))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def table_cases():
    """The examples' tables and the real ones, each converted under its own base name."""
    folders = [("example ", os.path.join(places.SOURCE, "examples"))]
    folders += [(f"real {kind}/", places.fixtures_dir(kind)) for kind in ("dbf", "mdx")]
    found = []
    for prefix, folder in folders:
        for name, path in places.files_in(folder, ".dbf"):
            base = os.path.splitext(name)[0]
            found.append(Case(prefix + name, base, script_of(base, places.contents_of(path))))
    return found


def producer_cases(scratch):
    """The producers' tables (producers.PRODUCER_TABLES), made in `scratch`."""
    return [Case(f"{producer} {base}", base, script_of(base, files[base + ".DBF"]))
            for producer in producers.PRODUCER_TABLES for base, files in producers.produced_tables(producer, scratch)]


class _Following(unittest.TestResult):
    """A test result that knows which case is running."""

    def startTest(self, test):
        super().startTest(test)
        self.running = test


def fldprg_test_cases():
    """Each .dbs that fldprg writes in a completed run while the cases of FLDPRG_TESTS that always run, run;
    they must pass."""
    fldprg, plain_run = programs.path("fldprg"), process.run
    found, result = [], _Following()

    def taking_scripts(prog, args, cwd, **options):
        run = plain_run(prog, args, cwd, **options)
        if prog == fldprg and run.status == 0 and len(args) == 1:
            base = args[0]
            # The completion line, and after it the line on what was left out where anything was.
            if programs.FLDPRG.completion(programs.shown_in_a_line(base)) in run.lines[-2:]:
                test = result.running
                label = f"{test.__class__.__module__.split('_', 1)[0]} {test._testMethodName} #{len(found) + 1}"
                found.append(Case(f"{label}: {programs.shown_in_a_line(base)}", base,
                                  places.contents_of(os.path.join(cwd, base + ".dbs"))))
        return run

    process.run = taking_scripts
    try:
        for folder, script in FLDPRG_TESTS:
            unittest.TestSuite(runner.group_cases(hb.load_test_module(folder, script))).run(result)
    finally:
        process.run = plain_run
    problems = result.errors + result.failures
    assert not problems, "the fldprg tests that make the tables fail:\n" + "\n".join(text for _, text in problems)
    return found


class Outcome:
    """What Harbour made of a script: each create it ran, as (type, value, type-ahead size, keys); the keys
    left waiting after it; the files it wrote; and why it did not run through, or None."""

    def __init__(self, run, written):
        self.creates = [(kind, hb.hex_text(value), int(size), _codes(keys))
                        for kind, value, size, keys in run.words("create")]
        left = run.words("left")
        self.left = _codes(left[0][0]) if left and left[0] else []
        self.written = written
        self.stopped = None
        if run.status == hb.NOT_COMPILED:
            number, message = (run.compile_errors() or [(LINES_BEFORE_THE_SCRIPT, run.stderr.strip())])[0]
            self.stopped = f"not compiled: {message} at line {number - LINES_BEFORE_THE_SCRIPT}"
        elif run.status == hb.STOPPED_BY_ERROR:
            message, _, number = run.error()
            self.stopped = f"stopped: {message} at line {int(number or 0) - LINES_BEFORE_THE_SCRIPT}"
        elif run.status != 0:
            self.stopped = f"status {run.status}: {run.stderr.strip()}"


def _codes(text):
    return [int(code) for code in text.split(",")] if text else []


def run_case(case):
    """Runs the case's script in Harbour, in a folder of its own."""
    folder = tempfile.mkdtemp(prefix="dbconv-harbour-")
    try:
        with open(os.path.join(folder, SCRIPT), "wb") as f:
            f.write(case.script)
        run = hb.run_host(["structure", SCRIPT, HEADER], folder)
        return Outcome(run, sorted(set(os.listdir(folder)) - {SCRIPT}))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def difference(case, expected, outcome):
    """How Harbour's run of the case's script differs from `expected`, design_keys's reading of it, as a line;
    None where it does not."""
    if outcome.stopped:
        return outcome.stopped
    if outcome.written:
        return f"the script wrote {outcome.written}"
    if outcome.left:
        return f"{len(outcome.left)} keys left waiting after the script"
    if expected.created is None:
        return f"create ran {len(outcome.creates)} times in a script that runs nothing" if outcome.creates else None
    if len(outcome.creates) != 1:
        return f"create ran {len(outcome.creates)} times, not once"
    kind, name, size, keys = outcome.creates[0]
    if (kind, name) != ("C", case.base.encode("latin-1")):
        return f"create received {kind} {name!r}, not the name {case.base!r}"
    want = list(expected.keys)
    if keys == want:
        return None
    if len(want) >= size and keys == want[:size - 1]:
        return f"the type-ahead holds {size - 1} of the {len(want)} keys queued (SET TYPEAHEAD {size})"
    at = next((i for i, (a, b) in enumerate(zip(keys, want)) if a != b), min(len(keys), len(want)))
    return (f"{len(keys)} keys, not {len(want)}; from key {at + 1} Harbour has {keys[at:at + 6]}, design_keys "
            f"{want[at:at + 6]}")

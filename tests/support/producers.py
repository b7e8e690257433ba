"""The independent producers of dBASE tables: python3-dbf, Perl XBase, GDAL
and npm's dbffile, each driven through its helper in tests/producers (make a
table from a JSON description, read one back, read an index's tags); the Need
that a producer is installed, which names what to install; and the tables
that the tests of every host, and Harbour's, make with each.
"""

import functools
import json
import os
import subprocess
import tempfile

from support import places, runner

# The producers' helpers, and npm's dbffile installed beside them (tests/producers/node_modules).
HELPERS = os.path.join(places.TESTS, "producers")
# Debian's Python packages install for Debian's own interpreter, whatever python3 comes first in PATH.
DEBIAN_PYTHON = "/usr/bin/python3"
INSTALL = "tools/install-deps.sh --test"

PRODUCERS = {
    "python3-dbf": ([DEBIAN_PYTHON, os.path.join(HELPERS, "python_dbf.py")], [DEBIAN_PYTHON, "-c", "import dbf"]),
    "Perl XBase": (["perl", os.path.join(HELPERS, "perl_xbase.pl")], ["perl", "-MXBase", "-MXBase::Index", "-e", "1"]),
    "GDAL": ([DEBIAN_PYTHON, os.path.join(HELPERS, "gdal_ogr.py")], [DEBIAN_PYTHON, "-c", "from osgeo import ogr"]),
    "dbffile": (["node", os.path.join(HELPERS, "dbffile.js")], ["node", "-e", "require('dbffile')"]),
}

@functools.lru_cache(maxsize=None)
def _missing(producer):
    """None when the producer answers its probe, else why not."""
    probe = PRODUCERS[producer][1]
    try:
        done = subprocess.run(probe, cwd=HELPERS, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    except OSError as error:
        return str(error)
    if done.returncode == 0:
        return None
    lines = done.stderr.decode("utf-8", "replace").strip().splitlines() or ["no message"]
    return next((line.strip() for line in lines if "rror" in line or "Can't locate" in line), lines[-1])


def producer_need(*producers):
    """The producers named, each answering its probe (a support.runner.Need)."""
    def missing():
        problems = [f"{p} is not installed ({_missing(p)})" for p in producers if _missing(p)]
        return "; ".join(problems) + f"; install it with: {INSTALL}" if problems else None
    return runner.Need(missing)


def produce(producer, command, payload=None, path=None, extra=()):
    """Runs the producer's helper: `make` with a JSON description, or `read`/`tags` of a file."""
    args = PRODUCERS[producer][0] + [command] + ([path] if path else []) + list(extra)
    done = subprocess.run(args, cwd=HELPERS, input=json.dumps(payload).encode() if payload is not None else b"",
                          capture_output=True, timeout=300)
    if done.returncode != 0:
        raise AssertionError(f"{producer} {command} failed: {done.stderr.decode('utf-8', 'replace')}")
    return json.loads(done.stdout) if command != "make" else None


# ---- sample tables, as each producer is asked to make them -------------------------------------

# The six dBASE IV types, a field of width 26 and a name of ten characters.
SIX = [
    {"name": "NAME", "type": "C", "width": 26},
    {"name": "AMOUNT", "type": "N", "width": 10, "decimals": 2},
    {"name": "RATE", "type": "F", "width": 12, "decimals": 3},
    {"name": "BORN", "type": "D", "width": 8},
    {"name": "OK", "type": "L", "width": 1},
    {"name": "NOTES", "type": "M", "width": 10},
    {"name": "ABCDEFGHIJ", "type": "C", "width": 10},
]
SIX_RECORDS = [
    (" ", ["alpha", 12.5, 3.25, "2020-01-02", True, "first memo", "ten chars!"]),
    ("*", ["beta", -1, 0, None, False, "", "deleted"]),
    (" ", ["gamma \x1a\r\n", 7, 1.5, "1999-12-31", None, "third memo\r\nsecond line", ""]),
]


# A number of 3 digits and 3 decimals, as npm's dbf package writes every number, and one of 24 digits,
# as GDAL writes a real number: beyond what dBASE IV takes, so fldprg leaves them out, and the fields
# around them must come out whole. Each producer gets what it can write.
BEYOND_LIMITS = [
    {"name": "BEFORE", "type": "C", "width": 4},
    {"name": "RATIO", "type": "N", "width": 3, "decimals": 3},
    {"name": "AMOUNT", "type": "N", "width": 10, "decimals": 2},
    {"name": "MEASURE", "type": "N", "width": 24, "decimals": 15},
    {"name": "AFTER", "type": "C", "width": 5},
]
BEYOND_LIMITS_RECORDS = [(" ", ["ab", 0.125, 12.5, 0.25, "cd"]), (" ", ["ef", 0.5, -1, 1e6, ""])]


def beyond_limits(without=()):
    """BEYOND_LIMITS and its records, less the fields named in `without`."""
    keep = [i for i, f in enumerate(BEYOND_LIMITS) if f["name"] not in without]
    return [BEYOND_LIMITS[i] for i in keep], [(flag, [values[i] for i in keep]) for flag, values in BEYOND_LIMITS_RECORDS]


def many_fields(count, types="CNDLM"):
    """`count` fields of `types` in turn (a memo, if any, last), names of ten characters, and two records,
    the second deleted. python3-dbf cannot open again a FoxPro table that it made without a memo field
    (it writes version byte 0), so the memo is kept wherever the producer has it."""
    kinds = [k for k in [("C", 1, 0), ("N", 8, 2), ("D", 8, 0), ("L", 1, 0), ("C", 26, 0)] if k[0] in types]
    fields, live, gone = [], [], []
    for i in range(count - ("M" in types)):
        kind, width, decimals = kinds[i % len(kinds)]
        fields.append({"name": f"FIELD{i:05}", "type": kind, "width": width, "decimals": decimals})
        live.append({"C": "x" * width, "N": i / 4, "D": "2001-02-03", "L": True}[kind])
        gone.append({"C": "", "N": None, "D": None, "L": False}[kind])
    if "M" in types:
        fields.append({"name": "MEMOFIELD0", "type": "M", "width": 10})
        live, gone = live + ["memo"], gone + [""]
    return fields, [(" ", live), ("*", gone)]


# The tables that the tests of the other hosts and of an xBase engine make with each producer, its
# six-type table and its many-field table, with the types it writes:
# producer: (options, fields of the six-type table, the many-field table's fields and records).
PRODUCER_TABLES = {
    "python3-dbf": ({"kind": "db3"}, SIX, many_fields(255)),
    "Perl XBase": ({"version": 4}, SIX, many_fields(128)),
    "GDAL": ({}, [f for f in SIX if f["type"] in "CND"], many_fields(128, types="CND")),
    "dbffile": ({"version": 3}, [f for f in SIX if f["type"] != "M"], many_fields(128, types="CNDL")),
}


def make_table(producer, path, fields, records, **options):
    """Has `producer` make the table `path` (and its memo file) of `fields` and `records` ((flag, values))."""
    description = {"file": path, "fields": fields,
                   "records": [{"deleted": flag == "*", "values": values} for flag, values in records]}
    produce(producer, "make", dict(description, **options))


def produced_tables(producer, scratch):
    """The tables that `producer` makes (as SIX and MANY, with their memo files), each as {name: bytes}, its
    names in upper case; each is made in a folder of its own under `scratch`."""
    options, six_fields, (many, many_records) = PRODUCER_TABLES[producer]
    kept = [i for i, f in enumerate(SIX) if f in six_fields]
    six_records = [(flag, [values[i] for i in kept]) for flag, values in SIX_RECORDS]
    tables = []
    for base, fields, records in (("SIX", six_fields, six_records), ("MANY", many, many_records[:1])):
        folder = tempfile.mkdtemp(dir=scratch)
        make_table(producer, os.path.join(folder, base.lower() + ".dbf"), fields, records, **options)
        files = {name.upper(): places.contents_of(os.path.join(folder, name)) for name in os.listdir(folder)}
        tables.append((base, files))
    return tables

"""Support for the producer tests: makes tables with real producers, runs all
three programs on them and checks each output against readings that do not
come from dbconv's code:

- sdfout: a plain reading of the records at the header length (offsets 4, 8
  and 10 of the header, which sdfout never reads), and the producer's own
  reader (its raw record bytes where it gives them, else its field values);
- fldprg: the keystroke interpreter of design_keys, whose rebuilt structure is
  compared with the table's descriptors and with the producer's own reader;
- tagprg: no producer here writes a .mdx, so it must give its not-found line.

A producer that is not installed fails the test under CI=true and skips it
elsewhere, with a message saying what to install (producer_need).
"""

import atexit
import functools
import hashlib
import json
import os
import re
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from support import fldprg_oracle  # noqa: E402
from support import process  # noqa: E402
from support import places  # noqa: E402
from support import programs  # noqa: E402
from support import runner  # noqa: E402
import design_keys  # noqa: E402

# Debian's Python packages install for Debian's own interpreter, whatever python3 comes first in PATH.
DEBIAN_PYTHON = "/usr/bin/python3"
INSTALL = "tools/install-deps.sh --test"

PRODUCERS = {
    "python3-dbf": ([DEBIAN_PYTHON, os.path.join(HERE, "python_dbf.py")], [DEBIAN_PYTHON, "-c", "import dbf"]),
    "Perl XBase": (["perl", os.path.join(HERE, "perl_xbase.pl")], ["perl", "-MXBase", "-MXBase::Index", "-e", "1"]),
    "GDAL": ([DEBIAN_PYTHON, os.path.join(HERE, "gdal_ogr.py")], [DEBIAN_PYTHON, "-c", "from osgeo import ogr"]),
    "dbffile": (["node", os.path.join(HERE, "dbffile.js")], ["node", "-e", "require('dbffile')"]),
}

# One row per table run, printed at the end: producer, case, and what each program gave.
RESULTS = []


@functools.lru_cache(maxsize=None)
def _missing(producer):
    """None when the producer answers its probe, else why not."""
    probe = PRODUCERS[producer][1]
    try:
        done = subprocess.run(probe, cwd=HERE, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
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
    done = subprocess.run(args, cwd=HERE, input=json.dumps(payload).encode() if payload is not None else b"",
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


# ---- plain readings of a table, from the dBASE layout -------------------------------------------

def header_numbers(data):
    """Record count, header length and record length, as the header stores them."""
    return struct.unpack_from("<IHH", data, 4)


def plain_descriptors(data):
    """The field descriptors from offset 32 up to the 0x0D that begins a block, within the header length;
    each says whether the table's character fields are read wide (fldprg_oracle.reads_wide)."""
    _, header_length, _ = header_numbers(data)
    fields, at = [], 32
    wide = fldprg_oracle.reads_wide(data)
    while at + 32 <= min(len(data), header_length) and data[at] != 0x0D:
        d = data[at:at + 32]
        fields.append({"name": d[:11].split(b"\x00")[0], "type": chr(d[11]), "width": d[16], "decimals": d[17],
                       "wide": wide})
        at += 32
    return fields


def plain_records(data):
    """Every record, deleted ones included, at the header length and the stored record length."""
    count, header_length, record_length = header_numbers(data)
    end = header_length + count * record_length
    assert end <= len(data), f"{count} records of {record_length} bytes do not fit in the file"
    return [data[header_length + n * record_length:header_length + (n + 1) * record_length] for n in range(count)]


def plain_sdf(data):
    return b"".join(record[1:] + b"\r\n" for record in plain_records(data))


# ---- the checks ---------------------------------------------------------------------------------

# The type-ahead size fldprg's scripts set for every table before they sized it for the table.
OLD_TYPEAHEAD = 2000


def with_typeahead(script, size):
    """`script` with its first `set typeahead to` line, the one before the keystrokes, setting `size`."""
    lines = script.split(b"\r\n")
    at = next(i for i, line in enumerate(lines) if line.startswith(b"set typeahead to "))
    lines[at] = b"set typeahead to %d" % size
    return b"\r\n".join(lines)


def _blank(raw):
    return raw.strip(b" ") in (b"", b"?") or set(raw.strip(b" ")) == {ord("*")}


def value_matches(kind, raw, value):
    """Whether a producer's reader's value agrees with the field's bytes in the line."""
    text = raw.decode("latin-1")
    if value is None:
        return _blank(raw) or kind in "M"
    if kind in "CM" and isinstance(value, str):
        # Readers trim trailing white space, which to Perl XBase includes CR and LF.
        return kind == "M" or text.strip(" ").rstrip() == value.strip(" ").rstrip()
    if kind in "NF":
        return not _blank(raw) and abs(float(text) - float(value)) < 1e-9
    if kind == "D":
        return text == str(value)
    if kind == "L":
        return text.upper() in ("T", "Y") if value else text.upper() in ("F", "N")
    return True


def wide_character_width(field):
    """The whole width of a character field wider than 255 bytes (a reader's width above 255, or, in a plain
    descriptor of a table read wide, the width byte plus 256 times the decimal byte), else 0."""
    if field["type"] != "C":
        return 0
    if field["width"] > 255:
        return field["width"]
    width = field["width"] + 256 * (field.get("decimals") or 0)
    return width if width > 255 and field.get("wide") else 0


def skipped_comment(descriptor):
    """The comment line fldprg writes instead of keystrokes for a descriptor it skips on its own account, or
    None. A reader's character field wider than 255 bytes is given as its width and decimals 0."""
    name = descriptor["name"] if isinstance(descriptor["name"], bytes) else descriptor["name"].encode("latin-1")
    wide = wide_character_width(descriptor)
    width, decimals = (wide % 256, wide // 256) if wide else (descriptor["width"], descriptor.get("decimals") or 0)
    return fldprg_oracle.skip_comment(name, ord(descriptor["type"]), width, decimals, wide=bool(wide))


def limit_of(field):
    """How a field that dBASE IV's limits leave out is named in a difference: C255, N24.15, F0."""
    decimals = field.get("decimals") or 0
    return f"{field['type']}{field['width']}" + (f".{decimals}" if field["type"] == "N" and decimals else "")


def typed_as_it_stands(descriptor):
    """The line that fldprg wrote for a descriptor before it held fields to dBASE IV's limits and typed an
    ampersand as chr(38): every C, N and F field typed with its width and decimals as they stand, and each
    ampersand inside the name's string. `descriptor` is a plain descriptor, its name cut at the first 0x00."""
    name, letter, width, decimals = descriptor["name"], descriptor["type"], descriptor["width"], descriptor["decimals"]
    if letter not in fldprg_oracle.DESIGN_TYPES or wide_character_width(descriptor):
        return skipped_comment(descriptor)
    expression = b"+".join(b"\"'\"" if p == b"'" else b"'" + p + b"'" for p in re.split(b"(')", name) if p) or b"''"
    return fldprg_oracle.keyboard_line(expression, letter, width, decimals)


def needs_the_limits(descriptor):
    """Whether fldprg's script for a table with this descriptor would go out of step without the limits and
    chr(38): a field beyond dBASE IV's limits, or a name it types with && or with &m, the script's variable
    for Enter, as a macro (no letter, digit or _ after it)."""
    if descriptor["type"] not in fldprg_oracle.DESIGN_TYPES or wide_character_width(descriptor):
        return False
    name = descriptor["name"]
    return (skipped_comment(descriptor) is not None or b"&&" in name
            or re.search(rb"&m(?![a-z0-9_])", name, re.IGNORECASE) is not None)


def assert_old_script_fails(test, text, descriptors):
    """The script `text` with its field lines typed as they stand fails in the design screen: it raises
    ScriptError, or it leaves the design unsaved, or it builds other fields than `text` builds."""
    lines = text.split(b"\r\n")
    old = b"\r\n".join(lines[:6] + [typed_as_it_stands(d) for d in descriptors] + lines[-4:])
    try:
        run = design_keys.run_script(old, strict=False)
    except design_keys.ScriptError:
        return
    test.assertTrue(not run.saved or run.dropped or run.fields != design_keys.run_script(text).fields,
                    "the script typed as it stands rebuilds the table all the same")


def structure_differences(rebuilt, fields, widths_of=fldprg_oracle.DESIGN_TYPES):
    """Where the rebuilt structure differs from `fields` (name, type, width, decimals each), as
    (field name, what, table's value, rebuilt value). A field of a type the design screen lacks is
    'skipped', a character field wider than 255 bytes 'skipped wide C' and one beyond dBASE IV's other limits
    'skipped limits'; then one without a name 'skipped no name' and one whose name an earlier field has, in
    upper case, 'skipped same name'. Widths are compared for the types in `widths_of`, decimals for N and F."""
    differences, made, names = [], list(rebuilt), set()
    for f in fields:
        name = (f["name"] if isinstance(f["name"], bytes) else f["name"].encode("latin-1")).decode("latin-1")
        if f["type"] not in fldprg_oracle.DESIGN_TYPES:
            differences.append((name, "skipped", f["type"], None))
            continue
        if wide_character_width(f):
            differences.append((name, "skipped wide C", wide_character_width(f), None))
            continue
        if skipped_comment(f):
            differences.append((name, "skipped limits", limit_of(f), None))
            continue
        if not name.strip(" "):
            differences.append((name, "skipped no name", None, None))
            continue
        if name.upper() in names:
            differences.append((name, "skipped same name", None, None))
            continue
        names.add(name.upper())
        if not made:
            differences.append((name, "missing", f["type"], None))
            continue
        r = made.pop(0)
        checks = [("name", name.upper(), r.name.decode("latin-1").upper()), ("type", f["type"], r.type)]
        if f["type"] in widths_of:
            checks.append(("width", f["width"], r.width))
        if f["type"] in "NF":
            checks.append(("decimals", f["decimals"], r.decimals))
        differences += [(name, what, a, b) for what, a, b in checks if a != b]
    differences += [(r.name.decode("latin-1"), "extra", None, r.type) for r in made]
    return differences


class ProducerTest(process.FolderTest):
    """A test of tables that one producer makes; subclasses set `producer`."""

    producer = None

    def setUp(self):
        super().setUp()
        self.programs = {name: programs.path(name) for name in programs.BY_NAME}

    def make(self, base, fields, records, **options):
        """Has the producer make BASE.dbf (and its memo file) in the test folder."""
        make_table(self.producer, self.path(base + ".dbf"), fields, records, **options)
        return self.path(base + ".dbf")

    def inputs_digest(self):
        digest = hashlib.sha256()
        for name in sorted(os.listdir(self.folder)):
            if not name.endswith((".asc", ".dbs", ".idx")):
                digest.update(name.encode() + b"\0" + self.read(name))
        return digest.hexdigest()

    def run_program(self, name, base):
        result = process.run(self.programs[name], [base], self.folder)
        self.assertEqual((result.status, result.stdout), (0, b""), f"{name} {base}")
        return result

    def check_sdfout(self, base, data, reading):
        result = self.run_program("sdfout", base)
        self.assertEqual(result.lines[-1], programs.SDFOUT.completion(base))
        out = self.read(base + ".asc")
        records = plain_records(data)
        self.assertEqual(out, plain_sdf(data), "sdfout against the plain reading at the header length")
        # The producer's own reader: its record count (deleted records included) and its bytes or values.
        self.assertEqual(len(reading["records"]), len(records))
        # Where each field lies: descriptor order, and a character field as wide as the producer's reader
        # says (Clipper's wide fields keep the width's high byte in the decimal count).
        reader_widths = {f["name"].upper(): f["width"] for f in reading["fields"] if f["type"] == "C"}
        offsets, at = {}, 1
        for d in plain_descriptors(data):
            name = d["name"].decode("latin-1").upper()
            width = reader_widths.get(name, d["width"]) if d["type"] == "C" else d["width"]
            offsets[name] = (at, dict(d, width=width))
            at += width
        line_length = len(records[0]) + 1 if records else 0
        for n, (record, read) in enumerate(zip(records, reading["records"])):
            line = out[n * line_length:(n + 1) * line_length]
            self.assertEqual(line[-2:], b"\r\n")
            self.assertEqual(record[0:1] == b"*", read["deleted"], f"record {n}: deletion flag")
            if read["raw"] is not None:
                raw = bytes.fromhex(read["raw"])
                self.assertEqual(line[:-2], raw[1:], f"record {n} against the producer's raw bytes")
            if read["values"] is not None:
                for f, value in zip(reading["fields"], read["values"]):
                    start, d = offsets[f["name"].upper()]
                    raw = line[start - 1:start - 1 + d["width"]]
                    self.assertTrue(value_matches(d["type"], raw, value),
                                    f"record {n}, field {f['name']}: {raw!r} against the reader's {value!r}")
        return f"{len(records)} lines" + (f", {sum(r['deleted'] for r in reading['records'])} deleted"
                                          if any(r["deleted"] for r in reading["records"]) else "")

    def check_fldprg(self, base, data, reading):
        """Runs fldprg and replays BASE.dbs; gives the run and its differences against the descriptors
        and against the producer's reader (whose D, L and M widths may be display widths)."""
        result = self.run_program("fldprg", base)
        text = self.read(base + ".dbs")
        report = fldprg_oracle.report(base, data, text)
        self.assertEqual(result.lines[-len(report):], report)
        run = design_keys.run_script(text)
        self.assertEqual(run.created, base.encode())
        self.assertEqual(run.typeahead, fldprg_oracle.typeahead(data))
        if run.queued > OLD_TYPEAHEAD:
            # The script as it was with its type-ahead of 2000 leaves the design screen short of fields.
            old = design_keys.run_script(with_typeahead(text, OLD_TYPEAHEAD), strict=False)
            self.assertFalse(old.saved)
            self.assertLess(len(old.fields), len(run.fields))
            self.assertEqual(old.fields, run.fields[:len(old.fields)])
        descriptors = plain_descriptors(data)
        self.assertEqual(run.comments, [c for c in map(skipped_comment, descriptors) if c])
        if any(map(needs_the_limits, descriptors)):
            assert_old_script_fails(self, text, descriptors)
        return (run, structure_differences(run.fields, descriptors),
                structure_differences(run.fields, reading["fields"], widths_of="".join(fldprg_oracle.WIDTH_LIMITS)))

    def check_tagprg(self, base):
        result = self.run_program("tagprg", base)
        self.assertEqual(result.lines[-1], programs.TAGPRG.not_found(base))
        self.assertFalse(os.path.exists(self.path(base + programs.TAGPRG.output_extension)))

    def run_all(self, case, base, lost=(), lost_against_reader=None, read_options=()):
        """Runs sdfout, fldprg and tagprg on BASE.dbf and checks each output. `lost` is what the rebuilt
        structure differs in from the descriptors; `lost_against_reader` what it differs in from the
        producer's own reader, when that is not `lost` less the D, L and M widths."""
        data = self.read(base + ".dbf")
        reading = produce(self.producer, "read", path=self.path(base + ".dbf"), extra=read_options)
        before = self.inputs_digest()
        sdf = self.check_sdfout(base, data, reading)
        run, differences, against_reader = self.check_fldprg(base, data, reading)
        self.assertEqual(differences, list(lost), "the rebuilt structure against the descriptors")
        if lost_against_reader is None:
            lost_against_reader = [d for d in lost if not (d[1] == "width" and d[2] is not None
                                                           and _type_of(data, d[0]) in "DLM")]
        self.assertEqual(_upper(against_reader), _upper(lost_against_reader),
                         "the rebuilt structure against the producer's reader")
        self.check_tagprg(base)
        self.assertEqual(self.inputs_digest(), before, "the inputs changed")
        _, header_length, _ = header_numbers(data)
        fields = plain_descriptors(data)
        RESULTS.append((self.producer, case, f"0x{data[0]:02X}", len(fields), header_length - 32 * len(fields) - 33,
                        sdf, f"{len(run.fields)} fields, {run.queued} keys, type-ahead {run.typeahead}",
                        "; ".join(f"{n} {w} {a}->{b}" for n, w, a, b in differences) or "-",
                        "; ".join(f"{n} {w} {a}->{b}" for n, w, a, b in against_reader if
                                  (n, w, a, b) not in differences) or "-",
                        "not found (no .mdx)"))
        return run


def _type_of(data, name):
    return next(d["type"] for d in plain_descriptors(data) if d["name"].decode("latin-1") == name)


def _upper(differences):
    return [(n.upper(), w, a, b) for n, w, a, b in differences]


def _print_results():
    if not RESULTS:
        return
    sys.stderr.write("\nproducer | case | version | fields | header extra | sdfout | fldprg | lost against the "
                     "descriptors | further against the producer's reader | tagprg\n")
    for row in RESULTS:
        sys.stderr.write(" | ".join(str(c) for c in row) + "\n")


atexit.register(_print_results)


def main(*producers):
    """Runs the script's cases (support.runner.main), which all need `producers`."""
    runner.main(needs=[producer_need(*producers)] if producers else ())

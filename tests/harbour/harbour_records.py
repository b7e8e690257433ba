"""Every .asc that sdfout writes, loaded in Harbour with the commands that the
dBASE guide in docs/dbase.md gives ("NAME.asc: load the records back"), taken
from the page as they stand, so that the guide and this test cannot part: a
structure like the table's with each memo field typed C of its width, APPEND
FROM parts.asc SDF, and the table itself related by record number for its memo
texts. Each table is copied in as parts.dbf, the name the guide uses.

texts.sdf_load_commands() takes the commands from the page.

The loaded records are compared, field by field, with what Harbour reads of
the table as sdfout reads it: every record up to the end of the data, beyond
the header's count too (a copy whose count says so, a partial last record
filled with blanks, as APPEND FROM fills a short line); a memo field with the
bytes of the record, and its text, through the relation, with the table's.

A byte that SDF cannot carry (0x1A, CR, LF) in a field: that field must not
come back as it was, the fields after it on its line are not compared, and
after a CR or LF, which splits its line, no later record is either.
"""

import os
import shutil
import struct
import tempfile

from support import places, process, programs, sdfout_oracle
import harbour_support as hb

# The guide's commands name the table parts.
TABLE = "parts"
UNCARRIED = b"\x1a\r\n"
LINE_BREAKS = b"\r\n"
COUNT_OFFSET = 4
END_MARK = b"\x1a"

# Tables that Harbour does not open or load: (the start of Harbour's message, why).
VISUAL_FOXPRO = ("DBFCDX/1056 Open error", "a Visual FoxPro table with memo fields, whose memo file (.fpt) is "
                 "not among the fixtures: Harbour opens it only with its memo file")
REFUSED = {
    "real dbf/afox5.dbf": VISUAL_FOXPRO,
    "real dbf/dbase_30.dbf": VISUAL_FOXPRO,
    "real dbf/polygon.dbf": ("DBFCDX/1001 Open error", "a table without fields, which Harbour does not open"),
}


class Case:
    """One table: its bytes and its memo file's, or None."""

    def __init__(self, label, table, memo=None):
        self.label, self.table, self.memo = label, table, memo


def cases():
    """The examples' tables and the real ones (with the memo files that are there)."""
    found = []
    folders = [("example ", os.path.join(places.SOURCE, "examples"))]
    folders += [(f"real {kind}/", places.fixtures_dir(kind)) for kind in ("dbf", "mdx")]
    for prefix, folder in folders:
        if folder is None:
            continue
        names = {n.upper(): n for n in os.listdir(folder)}
        for name in sorted(n for n in os.listdir(folder) if n.lower().endswith(".dbf")):
            memo = names.get(os.path.splitext(name)[0].upper() + ".DBT")
            found.append(Case(prefix + name, places.contents_of(os.path.join(folder, name)),
                              places.contents_of(os.path.join(folder, memo)) if memo else None))
    return found


def produced_case(producer, base, files):
    """A Case of a table that a producer made ({upper-case name: bytes})."""
    return Case(f"{producer} {base}", files[base + ".DBF"], files.get(base + ".DBT"))


def field_widths(data):
    """(name, type, width) of each field as sdfout and Harbour lay out a record: a character field's decimal
    byte is the high byte of its width."""
    return [(name, kind, width + 256 * decimals if kind == "C" else width)
            for name, kind, width, decimals in hb.descriptors(data)]


def _parse_records(run):
    """{record number: (deleted, [(name, type, value bytes)], {related memo name: value bytes})}."""
    records = {}
    for words in run.words("record"):
        number, deleted, fields = int(words[0]), words[1] == "T", []
        related = {}
        for word in words[2:]:
            name, rest = word.split("=", 1)
            kind, value = rest.split(":", 1)
            if name.startswith("related:"):
                related[name[len("related:"):]] = hb.hex_text(value)
            else:
                fields.append((name, kind, hb.hex_text(value)))
        records[number] = (deleted, fields, related)
    return records


class Outcome:
    """A case's counts: records loaded, fields compared; the fields that did not come back as they were
    (not carried by SDF), as (line, field name, the byte); and the fields after those, not compared. `refused`
    is Harbour's message when it did not open or load the table."""

    def __init__(self):
        self.lines = self.header_count = self.loaded = self.compared = self.not_compared = 0
        self.not_carried = []
        self.refused = None


class Mismatch(AssertionError):
    pass


def run_case(case, commands):
    """Runs sdfout on the case's table, loads the .asc with `commands` in Harbour, and compares."""
    outcome = Outcome()
    folder = tempfile.mkdtemp(prefix="dbconv-harbour-")
    try:
        loading, reading = os.path.join(folder, "load"), os.path.join(folder, "read")
        os.makedirs(loading)
        os.makedirs(reading)
        with open(os.path.join(loading, TABLE + ".dbf"), "wb") as f:
            f.write(case.table)
        result = process.run(programs.path("sdfout"), [TABLE], loading)
        assert (result.status, result.stdout) == (0, b""), (case.label, result.status, result.stdout)
        asc = places.contents_of(os.path.join(loading, TABLE + ".asc"))
        data = case.table
        count, header_length, record_length = struct.unpack_from("<IHH", data, COUNT_OFFSET)
        widths = field_widths(data)
        assert record_length == 1 + sum(w for _, _, w in widths), (case.label, "record length", record_length)
        lines = len(asc) // (record_length + 1)
        assert len(asc) == lines * (record_length + 1), (case.label, "lines of", record_length + 1)
        exported = len(sdfout_oracle.records(data))
        assert lines == exported, (case.label, f"{lines} lines", exported)
        outcome.lines, outcome.header_count = lines, count

        # The table as sdfout reads it: as many records as lines, a partial last one filled with blanks.
        records = data[header_length:header_length + lines * record_length].ljust(lines * record_length, b" ")
        as_read = bytearray(data[:header_length] + records + END_MARK)
        struct.pack_into("<I", as_read, COUNT_OFFSET, lines)
        hb.put_table(reading, TABLE, bytes(as_read), case.memo)
        read = hb.run_host(["dump", TABLE + ".dbf"], reading)
        if read.status != 0:
            outcome.refused = read.refusal()
            return outcome
        expected = _parse_records(read)

        hb.put_table(loading, TABLE, data, case.memo)
        with open(os.path.join(loading, "load.prg"), "wb") as f:
            f.write(b"".join(c.encode("latin-1") + b"\r\n" for c in commands))
        loaded_run = hb.run_host(["run", "load.prg"], loading)
        if loaded_run.status != 0:
            outcome.refused = loaded_run.refusal()
            return outcome
        loaded = _parse_records(loaded_run)
        outcome.loaded = len(loaded)
        compare(case, outcome, records, record_length, widths, expected, loaded)
        return outcome
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def compare(case, outcome, records, record_length, widths, expected, loaded):
    """Compares each loaded record with the one Harbour read, filling in `outcome`; raises Mismatch."""
    def check(condition, what):
        if not condition:
            raise Mismatch(f"{case.label}: {what}")

    split = False
    for number in range(1, outcome.lines + 1):
        raw = records[(number - 1) * record_length:number * record_length]
        check(number in loaded, f"record {number} was not loaded")
        deleted, fields, related = loaded[number]
        _, want, _ = expected[number]
        want_related = {}
        if number <= outcome.header_count:
            want_related = {name: value for name, kind, value in want if kind == "M"}
        check(not deleted, f"record {number} came back deleted")
        check([f[0] for f in fields] == [w[0] for w in want], f"record {number}: fields {fields} against {want}")
        at, broken = 1, split
        for (name, kind, width), got, (_, want_kind, want_value) in zip(widths, fields, want):
            stored = raw[at:at + width]
            at += width
            if broken:
                outcome.not_compared += 1
                continue
            value = stored if want_kind == "M" else want_value
            uncarried = [byte for byte in stored if byte in UNCARRIED]
            if uncarried:
                check(got[2] != value, f"record {number}, field {name}: {stored!r} came back whole")
                outcome.not_carried.append((number, name, uncarried[0]))
                broken = True
                split = split or any(byte in LINE_BREAKS for byte in uncarried)
                continue
            if want_kind == "M":
                check(got[1] == "C" and got[2] == stored,
                      f"record {number}, memo field {name}: {got} against the record's {stored!r}")
                check(related.get(name) == want_related.get(name, b""),
                      f"record {number}, memo field {name}: its text through the relation")
            else:
                check(got[1:] == (want_kind, want_value), f"record {number}, field {name}: {got} against "
                      f"{(want_kind, want_value)}")
            outcome.compared += 1
    check(outcome.loaded >= outcome.lines if split else outcome.loaded == outcome.lines,
          f"{outcome.loaded} records loaded from {outcome.lines} lines")


def describe(outcome):
    """The case's line of the summary."""
    words = [f"{outcome.lines} lines (header count {outcome.header_count})", f"{outcome.compared} fields compared"]
    if outcome.not_carried:
        words.append("not carried by SDF: " + ", ".join(f"line {n} {name} (0x{byte:02X})"
                                                          for n, name, byte in outcome.not_carried))
        words.append(f"{outcome.not_compared} fields after them not compared")
    return "; ".join(words)


class Totals:
    """The counts of many cases, printed at the end of a test."""

    def __init__(self):
        self.counts = {"tables loaded": 0, "records": 0, "fields compared": 0, "fields not carried": 0,
                       "fields not compared after them": 0, "tables refused": 0}

    def add(self, case, outcome):
        if outcome.refused is not None:
            self.counts["tables refused"] += 1
            return
        print(f"{case.label}: {describe(outcome)}")
        self.counts["tables loaded"] += 1
        self.counts["records"] += outcome.loaded
        self.counts["fields compared"] += outcome.compared
        self.counts["fields not carried"] += len(outcome.not_carried)
        self.counts["fields not compared after them"] += outcome.not_compared

    def __str__(self):
        return ", ".join(f"{value} {what}" for what, value in self.counts.items())

"""The checks of the producer tests: all three programs run on the tables
that the producers make (support/producers.py), each output checked against
readings that do not come from dbconv's code:

- sdfout: a plain reading of the records at the header length (offsets 4, 8
  and 10 of the header, which sdfout never reads), and the producer's own
  reader (its raw record bytes where it gives them, else its field values);
- fldprg: the keystroke interpreter of design_keys, whose rebuilt structure is
  compared with the table's descriptors and with the producer's own reader;
- tagprg: no producer here writes a .mdx, so it must give its not-found line.

A producer that is not installed fails the test under CI=true and skips it
elsewhere, with a message saying what to install (producers.producer_need).
"""

import atexit
import hashlib
import os
import re
import struct
import sys

from support import design_keys, fldprg_oracle, process, producers, programs, runner

# One row per table run, printed at the end: producer, case, and what each program gave.
RESULTS = []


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
        producers.make_table(self.producer, self.path(base + ".dbf"), fields, records, **options)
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
        reading = producers.produce(self.producer, "read", path=self.path(base + ".dbf"), extra=read_options)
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


def main(*needed):
    """Runs the script's cases (support.runner.main), which all need the producers `needed`."""
    runner.main(needs=[producers.producer_need(*needed)] if needed else ())

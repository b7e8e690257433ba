"""Every .idx that tagprg writes, run in Harbour as a program with its table
open: the example, every real index with its table, and the crafted indexes of
tests/tagprg and tests/producers, each with a table made for it.

The .idx is compiled as one procedure, Built_, from its first line to its own
`Procedure del_tags`; Built_ runs with the table open, then del_tags. A line
that Harbour does not compile, or whose tag it cannot build, is a refusal: it
is taken out and the rest run again, so that every other tag of that index is
still compared. Harbour must refuse just the tags of REFUSED, which names
Harbour's message for each and says why.
"""

import os
import re
import shutil
import tempfile

from support import dbfbuild, mdx_layout, places, process, programs
import harbour_support as hb

# The crafted indexes come from the tests of tagprg and of the producers, whose script names these
# tests share.
producers_tags = hb.load_test_module("producers", "test_tags.py")
test_tagprg = hb.load_test_module("tagprg", "test_tagprg.py")

# (case, tag as the .idx names it): (the start of Harbour's message, why it refuses the tag).
REFUSED = {
    ("real SYMLIST.MDX", b"__OPHIST"): (
        "E0030 Syntax error", "its FOR is .FALSE., which Harbour does not compile: its logical constants are .T., "
        ".F., .Y. and .N."),
    ("real SYMLIST.MDX", b"__USKZ"): (
        "DBFCDX/1026 Data width error", "its key is UPPER(LTRIM(TRIM(_SKZ))): Harbour sizes a key by its value on "
        "a blank record, where TRIM() leaves nothing, and refuses a key of no length"),
    ("crafted tagprg: line breaks become blanks", b"A B"): (
        "E0030 Syntax error", "its key, name and FOR hold line breaks, written as blanks (K L, A B, F G): no "
        "expression or name of xBase"),
    ("crafted producers: line breaks in a key and a FOR", b"BROKEN"): (
        "E0030 Syntax error", "its key and FOR hold line breaks, written as blanks (A B, C D E): no expression of "
        "xBase"),
}

# The fields that the crafted indexes name: numbers and one date and one logical field, every other name a
# character field. A tag's key and FOR decide which fields its table has.
CRAFTED_FIELD_TYPES = {"BALANCE": "N", "PRICE": "N", "QTY": "N", "A": "N", "X": "N", "F": "N", "ADDED": "D",
                       "STOCK": "L"}
FIELD_FORMS = {"C": (10, 0), "N": (11, 2), "D": (8, 0), "L": (1, 0)}
# Two records, so that each tag has keys to sort, and the second is not a copy of the first.
CRAFTED_VALUES = [{"C": "ALPHA", "N": "12.50", "D": "19900415", "L": "T"},
                  {"C": "BETA", "N": "2345.00", "D": "20011231", "L": "F"}]
WORD = re.compile(rb"""("[^"]*"|'[^']*')|(\.[A-Za-z]+\.)|([A-Za-z_][A-Za-z0-9_]*)(\s*\()?""")


class Case:
    """One index and its table: `table` as bytes, `memo` its memo file or None."""

    def __init__(self, label, index, table, memo=None):
        self.label, self.index, self.table, self.memo = label, index, table, memo


def field_names(tags):
    """The names of fields in the keys and FORs of `tags` (no function names, strings or operators)."""
    names = []
    for tag in tags:
        for text in (tag.key, tag.condition):
            for _, _, word, call in WORD.findall(text):
                name = word.decode("latin-1").upper()
                if word and not call and name not in names:
                    names.append(name)
    return names


def crafted_table(data):
    """A table with a field of each name that the tags of the index `data` use."""
    names = field_names(mdx_layout.read_tags(data)) or ["A"]
    fields = [(n, CRAFTED_FIELD_TYPES.get(n, "C" if not n.startswith("FIELD") else "N")) for n in names]
    fields = [(n, kind) + FIELD_FORMS[kind] for n, kind in fields]
    records = [(" ", [values[kind].rjust(width) if kind == "N" else values[kind].ljust(width)
                      for _, kind, width, _ in fields]) for values in CRAFTED_VALUES]
    return dbfbuild.table(fields, records)


def cases():
    """Every index of these tests with its table."""
    examples = os.path.join(places.SOURCE, "examples")
    found = [Case("example parts.mdx", places.contents_of(os.path.join(examples, "parts.mdx")),
                  places.contents_of(os.path.join(examples, "parts.dbf")), places.contents_of(os.path.join(examples, "parts.dbt")))]
    folder = places.fixtures_dir("mdx")
    if folder is not None:
        names = {n.upper(): n for n in os.listdir(folder)}
        for name in sorted(n for n in os.listdir(folder) if n.lower().endswith(".mdx")):
            index = places.contents_of(os.path.join(folder, name))
            table = names.get(os.path.splitext(name)[0].upper() + ".DBF")
            found.append(Case("real " + name, index, places.contents_of(os.path.join(folder, table)) if table
                              else crafted_table(index)))
    crafted = [("tagprg: " + what, data) for what, data in test_tagprg.crafted_indexes()]
    crafted += [("producers: " + what, mdx_layout.write_index(tags))
                for what, tags in producers_tags.CRAFTED + [producers_tags.LINE_BREAKERS]]
    found += [Case("crafted " + what, data, crafted_table(data)) for what, data in crafted]
    return found


def expected_tags(index):
    """The tags of the .mdx bytes `index`, in the order of the .idx lines, as Harbour must give them back:
    (the name the .idx gives it, then name, key, FOR, descending, unique as Harbour reports them). A tag
    without a name takes its key, and a line break is a blank, as tagprg writes them; Harbour gives the
    name in upper case, the key and FOR as its preprocessor writes them out."""
    return [(tag.name, (tag.name.upper(), hb.as_harbour_writes(tag.key), hb.as_harbour_writes(tag.condition),
                        tag.descending, tag.unique))
            for tag in map(producers_tags.as_written, mdx_layout.read_tags(index))]


class Outcome:
    """What Harbour made of one case: the tags it built, in order, as (name, key, FOR, descending, unique);
    how many del_tags left; the refusals, {index line number from 0: Harbour's message}, and the same by
    the name the .idx gives the tag; and Harbour's message when it did not compile the `delete tag` line,
    or None."""

    def __init__(self, built, left, refused, names, delete_refused):
        self.built, self.left, self.refused, self.delete_refused = built, left, refused, delete_refused
        self.refused_tags = {names[i]: message for i, message in refused.items()}


def _remove_all_but(folder, keep):
    for name in os.listdir(folder):
        if name not in keep:
            os.remove(os.path.join(folder, name))


def run_case(case):
    """Runs tagprg on the case's index, then its .idx in Harbour on a fresh copy of the table, again
    without each line that Harbour refuses, until it runs through."""
    folder = tempfile.mkdtemp(prefix="dbconv-harbour-")
    try:
        with open(os.path.join(folder, "t.mdx"), "wb") as f:
            f.write(case.index)
        result = process.run(programs.path("tagprg"), ["t"], folder)
        assert (result.status, result.stdout) == (0, b""), (case.label, result.status, result.stdout)
        lines = places.contents_of(os.path.join(folder, "t.idx")).split(b"\r\n")[:-1]
        index_lines = lines.index(b"reindex")
        delete_line = lines.index(b"Procedure del_tags") + 1
        names = [name for name, _ in expected_tags(case.index)]
        refused, delete_refused = {}, None
        while True:
            at = [i for i in range(len(lines)) if i not in refused]
            written = list(lines)
            if delete_refused is not None:
                # A tag name that is no name breaks the line that deletes them all: it names the others.
                kept = [names[i] for i in range(index_lines) if i not in refused]
                written[delete_line] = b"delete tag " + b",".join(kept) if kept else b""
            with open(os.path.join(folder, "run.idx"), "wb") as f:
                f.write(b"".join(written[i] + b"\r\n" for i in at))
            _remove_all_but(folder, {"t.mdx", "t.idx", "run.idx"})
            hb.put_table(folder, "t", case.table, case.memo)
            run = hb.run_host(["tags", "t.dbf", "run.idx"], folder)
            # The compiled text opens with the procedure's own line, so line n of it is run.idx's n - 1.
            if run.status == hb.NOT_COMPILED:
                errors = run.compile_errors()
                assert errors, (case.label, run.stderr)
                for number, message in errors:
                    if at[number - 2] == delete_line:
                        delete_refused = message
                    else:
                        refused[at[number - 2]] = message
            elif run.status == hb.STOPPED_BY_ERROR:
                message, procedure, number = run.error()
                assert procedure == "BUILT_", (case.label, run.lines)
                refused[at[int(number) - 2]] = message
            else:
                assert run.status == 0, (case.label, run.status, run.lines, run.stderr)
                break
            assert all(i < index_lines for i in refused), (case.label, "a line that is no index line", refused)
        built = [(hb.hex_text(name), hb.hex_text(key), hb.hex_text(condition), descending == "T", unique == "T")
                 for name, key, condition, descending, unique in run.words("tag")]
        return Outcome(built, int(run.words("left")[0][0]), refused, names, delete_refused)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def refusals_of(label):
    """The refusals listed for the case `label`, {tag name: (the start of Harbour's message, why)}."""
    return {name: why for (case, name), why in REFUSED.items() if case == label}


def as_items(tags):
    """{tag name: x} as the items of hb.assert_refuses_as_listed, {"tag NAME": x}."""
    return {"tag " + name.decode("latin-1"): x for name, x in tags.items()}

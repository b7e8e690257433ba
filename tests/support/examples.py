"""The bundled examples of examples/ as their bytes are made: the parts table
with its memo file and its index, and the staff table with its memo file.
examples/make_examples.py writes them; the tests hold those files to them.
And each program's own example: the input it is run on, and the output it
must write, which tests/<program>/expected/ holds.
"""

import os
import shutil

from support import dbfbuild, dbtbuild, mdxbuild, places, process, programs

PARTS_FIELDS = [
    ("PART", "C", 6, 0),
    ("QTY", "N", 4, 0),
    ("PRICE", "N", 7, 2),
    ("ADDED", "D", 8, 0),
    ("NOTES", "M", 10, 0),
    ("STOCK", "L", 1, 0),
]

# BOLT's NOTES holds block 1 of parts.dbt, where its text lies; the other records have no memo text.
PARTS_MEMO_TEXTS = ["Hexagon head, zinc plated. Sold in boxes of 100."]

PARTS_RECORDS = [
    (" ", ["BOLT  ", "  12", "   0.25", "19900415", dbtbuild.reference(1), "T"]),
    ("*", ["NUT   ", "   5", "   0.10", "19900501", "          ", "F"]),
    (" ", ["WASHER", "  40", "   0.05", "        ", "          ", "T"]),
]


def parts():
    """The parts table: six fields, three records, one of them deleted; dBASE IV with memo, and
    parts.mdx marked as its production index."""
    return dbfbuild.table(PARTS_FIELDS, PARTS_RECORDS, version=0x8B, production_index=True)


def parts_memos():
    """The memo file of the parts table: BOLT's text in block 1."""
    data, starts = dbtbuild.memo_file("PARTS", PARTS_MEMO_TEXTS)
    assert starts == [1], starts
    return data


STAFF_FIELDS = [
    ("NAME", "C", 20, 0),
    ("SALARY", "N", 8, 2),
    ("RATE", "F", 12, 4),
    ("HIRED", "D", 8, 0),
    ("ACTIVE", "L", 1, 0),
    ("NOTES", "M", 10, 0),
]

STAFF_RECORDS = [
    (" ", ["ADAMS, JUNE         ", " 3200.00", "     14.5000", "19880912", "T", "          "]),
    (" ", ["BELL, OTTO          ", " 2875.50", "     12.2500", "19891101", "F", "          "]),
]


def staff():
    """The staff table: one field of each type fldprg types in, two records; dBASE IV with memo."""
    return dbfbuild.table(STAFF_FIELDS, STAFF_RECORDS, version=0x8B)


def staff_memos():
    """The memo file of the staff table: its header alone, as no record has a memo text."""
    return dbtbuild.memo_file("STAFF", [])[0]


PARTS_TAGS = [
    mdxbuild.Tag("PART", "UPPER(PART)", unique=True),
    mdxbuild.Tag("PRICE", "PRICE", condition="QTY>0 .AND. STOCK", descending=True),
    mdxbuild.Tag("ADDED", "DTOS(ADDED)+PART"),
]


def parts_index():
    """The index of the parts table: a UNIQUE tag, a DESCENDING one with a FOR, and a plain one."""
    return mdxbuild.index(PARTS_TAGS)


EXAMPLES = {"parts.dbf": parts, "parts.dbt": parts_memos, "parts.mdx": parts_index, "staff.dbf": staff,
            "staff.dbt": staff_memos}


# The bundled example of each program: (program, its input in examples/, the base name it is run with,
# its output, which tests/<program>/expected/ holds as it must be).
EXAMPLE_RUNS = [(program.name, program.example, base, base + program.output_extension)
                for program, base in ((p, os.path.splitext(p.example)[0]) for p in programs.PROGRAMS)]


def expected_output(program_name, output):
    with open(os.path.join(places.TESTS, program_name, "expected", output), "rb") as f:
        return f.read()


def run_example(prog, input_file, base, output, examples, folder):
    """Runs `prog` on a copy of examples/INPUT_FILE in `folder`; returns the run and the output's bytes."""
    shutil.copy(os.path.join(examples, input_file), folder)
    result = process.run(prog, [base], folder)
    with open(os.path.join(folder, output), "rb") as f:
        return result, f.read()

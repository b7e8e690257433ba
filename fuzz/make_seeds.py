#!/usr/bin/env python3
"""Writes the fuzzers' seed corpus, fuzz/corpus/<target>/, from the examples
and a few small crafted files: each seed reaches a corner of the layout that
random bytes seldom hit. Run it from the top of the tree, with the tests'
support package on the path: PYTHONPATH=tests python3 fuzz/make_seeds.py
"""

import os
import shutil
import struct

from support import dbfbuild, examples, mdxbuild
from support.mdxbuild import Tag

HERE = os.path.dirname(os.path.abspath(__file__))

ONE_FIELD = [("A", "C", 3, 0)]


def tables():
    """Crafted tables for sdfout and fldprg, by seed name."""
    with_gap = dbfbuild.table(ONE_FIELD, [(" ", ["abc"])], extra_after_terminator=b"\x00\x00\x00\x00",
                              header_length=32 + 32 + 1 + 4)
    no_terminator = dbfbuild.header(field_count=2) + dbfbuild.descriptor("X", "C", 2) + dbfbuild.descriptor("Y", "N", 5, 1)
    return {
        "empty": b"",
        "short_header": bytes(range(20)),
        "no_fields": dbfbuild.table([], [(" ", []), ("*", [])]),
        "odd_names_and_types": dbfbuild.table(
            [("O'NEIL", "C", 4, 0), ("", "N", 255, 255), ("lower", "c", 1, 0), ("W13", "F", 13, 4),
             ("AUTO", "I", 4, 0), ("STAMP", 0xFF, 8, 0), ("D", "D", 8, 0), ("L", "L", 1, 0), ("M", "M", 10, 0)],
            [], end_mark=True),
        "name_bytes": dbfbuild.table([("N", "C", 1, 0)], [])[:32]
        + dbfbuild.descriptor("", "C", 1, name_bytes=b"A\x00B \x01'\"+m\xe9Z") + b"\r",
        "width_26_descriptor": dbfbuild.table([("A", "C", 26, 0), ("B", "C", 1, 0)], []),
        "positions_hold_1a": dbfbuild.table([("P", "C", 25, 0), ("Q", "C", 2, 0)],
                                            [(" ", ["x" * 25, "yz"])], positions=True),
        "records_with_marks": dbfbuild.table([("T", "C", 4, 0), ("U", "C", 0, 0)],
                                             [(" ", [b"\x1a\r\n\x00", b""]), ("*", ["dead", b""])]),
        "record_cut_short": dbfbuild.table(ONE_FIELD, [(" ", ["abc"])], end_mark=False) + b" ab",
        "header_length_beyond": with_gap,
        "header_length_past_end": dbfbuild.table(ONE_FIELD, [(" ", ["abc"])], header_length=0xFFFF),
        "no_terminator": no_terminator,
        # Widths and decimals at the edges of what dBASE IV takes, on both sides.
        "dbase_iv_limits": dbfbuild.table(
            [("C0", "C", 0, 0), ("C254", "C", 254, 0), ("C255", "C", 255, 0), ("N20D18", "N", 20, 18),
             ("N20D19", "N", 20, 19), ("N3D3", "N", 3, 3), ("N4D3", "N", 4, 3), ("N24D15", "N", 24, 15),
             ("F0", "F", 0, 0), ("F20", "F", 20, 19), ("F21", "F", 21, 0)], []),
        "ampersand_names": dbfbuild.table(
            [("A&M", "C", 3, 0), ("&", "L", 1, 0), ("A&&B", "N", 5, 1), ("O'&X", "D", 8, 0), ("&m.", "M", 10, 0)], []),
        # A character field with a decimal byte, in a record as long as its width byte says, and in one as
        # long as its width byte plus 256 times the decimal byte.
        "decimal_byte_narrow": dbfbuild.table([("CODE", "C", 10, 1), ("QTY", "N", 4, 0)],
                                              [(" ", ["ABCDEFGHIJ", "  12"])]),
        "decimal_byte_wide": dbfbuild.table([("CODE", "C", 10, 1), ("QTY", "N", 4, 0), ("MORE", "C", 2, 1)],
                                            [(" ", ["A" * 266, "  12", "B" * 258])], record_length=1 + 266 + 4 + 258),
        # Names the design screen takes once, compared in upper case, and none empty.
        "same_and_no_names": dbfbuild.table([("ID", "C", 5, 0), ("Id", "N", 4, 0), ("WIDE", "C", 255, 0),
                                             ("wide", "L", 1, 0), ("", "D", 8, 0), ("iD", "I", 4, 0)], []),
        # A header length of 33 before 120 descriptors: the type-ahead of 2000 holds some of them.
        "lying_header_length": dbfbuild.table([(f"FIELD{i:05d}", "N", 20, 18) for i in range(120)], [],
                                              header_length=33),
    }


def indexes():
    """Crafted indexes for tagprg, by seed name."""
    # Nine tags reach the tag table's second block; they share three headers to keep the file small.
    many = [Tag(f"T{e}", f"K{e % 3}", descending=e % 3 == 1, unique=e % 3 == 2, page=4 + 2 * (e % 3))
            for e in range(9)]
    # A FOR whose first part ends early while bytes follow at 768, and one of six bytes exactly.
    odd_for = bytearray(mdxbuild.index([Tag("A", "KEY", "X\x01"), Tag("B", "KEY2", "SIXSIX")]))
    odd_for[4 * 512 + 768] = ord("Z")
    # Texts that end only at the end of their area, and breaks inside them.
    unended = bytearray(mdxbuild.index([Tag("N", "k", "c"), Tag("", "k\nK\r")]))
    unended[544 + 4:544 + 32] = b"n" * 10 + b"\r\n\x1a" + b"n" * 15
    unended[4 * 512 + 24:4 * 512 + 256] = b"k\x1a" * 116
    unended[4 * 512 + 762:4 * 512 + 1024] = b"f\n" * 131
    # A page number whose header position wraps around 32 bits, and one past the end of the file.
    far = bytearray(mdxbuild.index([Tag("W", "w"), Tag("E", "e")]))
    far[544:548] = struct.pack("<I", 0x00800004)
    far[576:580] = struct.pack("<I", 0x7FFFFFFF)
    return {
        "empty": b"",
        "no_tags": mdxbuild.index([]),
        "count_beyond_table": mdxbuild.index([Tag("ONLY", "ONLY")], count=255)[:1024],
        "nine_tags": mdxbuild.index(many),
        "unnamed_tag": mdxbuild.index([Tag("", "UPPER(NAME)", "AGE>18", unique=True, descending=True)]),
        "odd_for": bytes(odd_for),
        "unended_texts": bytes(unended),
        "far_pages": bytes(far),
        # Texts that dBASE would read otherwise: a macro, a comment and a line that goes on.
        "macros_and_continuations": mdxbuild.index([Tag("A&&B", "KEY1", "QTY>0", unique=True), Tag("C;", "KEY2"),
                                                    Tag("D&M", "KEY3"), Tag("OK", "K;EY", "X; \t"),
                                                    Tag("", "A&B")]),
    }


def base_names():
    """Argument lists for the base-name rule, 0x00 between arguments."""
    return {
        "none": b"",
        "one": b"parts",
        "blank_first": b"   \x00\t\x01 ORDERS more\x00next",
        "separators_only": b" \x00\x1f\x00\x20",
        "high_bytes": b"\xff\x80name\x7f word",
        "blank_inside": b"my parts\x00ignored",
        "empty_first": b"\x00parts",
        "dot_prompt_commands": b"t\r\n! del *.*\x00x&&y",
        "macro": b"a&m",
        "expression": b"(m)\x00o'brien",
        "continuation": b"parts;",
        "dos_names": b"C:DATA\\STAFF\x00data/staff",
    }


def write(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def main():
    dbf = {"example_parts.dbf": examples.parts(), "example_staff.dbf": examples.staff()}
    dbf.update(tables())
    write("sdfout", dbf)
    write("fldprg", dbf)
    write("tagprg", {"example_parts.mdx": examples.parts_index(), **indexes()})
    write("base_name", base_names())


if __name__ == "__main__":
    main()

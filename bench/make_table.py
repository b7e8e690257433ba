#!/usr/bin/env python3
"""Writes a large dBASE table for the benchmark: NAME.dbf with RECORDS records of 200 bytes
(the wide table) or, with --narrow, of 10 bytes (a lookup table of short codes and flags).
Neither has a memo field, since pgdbf refuses a memo field without its memo file.

Usage: PYTHONPATH=tests python3 bench/make_table.py [--narrow] PATH RECORDS
(from the top of the tree: the tests' support package makes the table)
"""

import sys

from support import dbfbuild

WIDE = [("ID", "N", 9, 0), ("NAME", "C", 40, 0), ("STREET", "C", 50, 0), ("CITY", "C", 30, 0),
        ("ZIP", "C", 10, 0), ("BALANCE", "N", 12, 2), ("OPENED", "D", 8, 0), ("ACTIVE", "L", 1, 0),
        ("NOTES", "C", 10, 0), ("CODE", "C", 29, 0)]
NARROW = [("CODE", "C", 6, 0), ("CLASS", "C", 2, 0), ("ACTIVE", "L", 1, 0)]


def wide_record(i):
    values = [f"{i:9d}", f"Customer {i}".ljust(40), f"{i % 977} Main Street".ljust(50), "Springfield".ljust(30),
              f"{i % 99999:05d}".ljust(10), f"{(i * 37) % 100000 / 100:12.2f}", "19910315", "TF"[i % 2],
              " " * 10, f"C{i % 1000:04d}".ljust(29)]
    return values


def narrow_record(i):
    return [f"K{i % 100000:05d}", f"{i % 97:02d}", "TF"[i % 2]]


SHAPES = {"wide": (WIDE, wide_record, 200), "narrow": (NARROW, narrow_record, 10)}


def record(shape, i):
    _, values, _ = SHAPES[shape]
    return ("*" if i % 50 == 0 else " ").encode() + "".join(values(i)).encode()


def main():
    args = sys.argv[1:]
    shape = "narrow" if args and args[0] == "--narrow" else "wide"
    if shape == "narrow":
        args = args[1:]
    path, count = args[0], int(args[1])
    fields, _, record_length = SHAPES[shape]
    assert record_length == 1 + sum(f[2] for f in fields)
    head = dbfbuild.table(fields, [], end_mark=False)
    head = head[:4] + count.to_bytes(4, "little") + head[8:10] + record_length.to_bytes(2, "little") + head[12:]
    block = b"".join(record(shape, i) for i in range(1000))
    with open(path, "wb") as f:
        f.write(head)
        for _ in range(count // 1000):
            f.write(block)
        f.write(b"".join(record(shape, i) for i in range(count % 1000)))
        f.write(bytes([dbfbuild.END_MARK]))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes a large dBASE table for the benchmark: NAME.dbf with RECORDS records of 200 bytes.
It has no memo field, since pgdbf refuses a memo field without its memo file.

Usage: make_table.py PATH RECORDS
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples"))
import dbfbuild  # noqa: E402

FIELDS = [("ID", "N", 9, 0), ("NAME", "C", 40, 0), ("STREET", "C", 50, 0), ("CITY", "C", 30, 0),
          ("ZIP", "C", 10, 0), ("BALANCE", "N", 12, 2), ("OPENED", "D", 8, 0), ("ACTIVE", "L", 1, 0),
          ("NOTES", "C", 10, 0), ("CODE", "C", 29, 0)]
RECORD_LENGTH = 1 + sum(f[2] for f in FIELDS)
assert RECORD_LENGTH == 200


def record(i):
    values = [f"{i:9d}", f"Customer {i}".ljust(40), f"{i % 977} Main Street".ljust(50), "Springfield".ljust(30),
              f"{i % 99999:05d}".ljust(10), f"{(i * 37) % 100000 / 100:12.2f}", "19910315", "TF"[i % 2],
              " " * 10, f"C{i % 1000:04d}".ljust(29)]
    return ("*" if i % 50 == 0 else " ").encode() + "".join(values).encode()


def main():
    path, count = sys.argv[1], int(sys.argv[2])
    head = dbfbuild.table(FIELDS, [], end_mark=False)
    head = head[:4] + count.to_bytes(4, "little") + head[8:10] + RECORD_LENGTH.to_bytes(2, "little") + head[12:]
    block = b"".join(record(i) for i in range(1000))
    with open(path, "wb") as f:
        f.write(head)
        for _ in range(count // 1000):
            f.write(block)
        f.write(b"".join(record(i) for i in range(count % 1000)))
        f.write(bytes([dbfbuild.END_MARK]))


if __name__ == "__main__":
    main()

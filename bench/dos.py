#!/usr/bin/env python3
"""The DOS benchmark: SDFOUT.COM against FreeDOS's own COPY of the same table, on a wide table
(records of 200 bytes) and a narrow one (10 bytes), each 4 MB, in one FreeDOS boot in qemu. A third
command shows where the time goes: PROBE COPY, which copies the table in DOS reads and writes of
SDFOUT.COM's own buffer size and does nothing else, is what those DOS calls alone cost.

Usage: bench/dos.py [--build DIR] [--megabytes N] [--rounds N] [--smoke]

  --build DIR    the DOS build folder, with SDFOUT.COM and the tests' PROBE.COM (default build-dos)
  --megabytes N  the size of each table (default 4)
  --rounds N     rounds of the four commands (default 5); each figure is the fastest round
  --smoke        a small, quick run that checks that everything works; no ratio is judged

An absolute time under qemu's emulation means nothing, so only the ratio to COPY in the same boot
counts. Each round runs the commands on each table, the order turned about every other round so
that a drift touches them alike; each output is deleted before its command, outside the
timing. PROBE TIME stamps the processor's time-stamp counter before and after each command, inside
DOS, so the host's own speed and qemu's start are out of the figures. The boot uses the tests'
runner (tests/dos/freedos.py) and needs what it needs: qemu-system-i386, mtools, dosfstools and
../shared/freedos/freedos.img beside the checkout (or $DBCONV_FREEDOS_IMAGE), and nm (binutils).
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "dos"))
import freedos  # noqa: E402
import make_table  # noqa: E402
import run  # noqa: E402

# Bytes of a record of each shape, as make_table.py writes them.
SHAPES = {shape: length for shape, (_, _, length) in make_table.SHAPES.items()}
TARGET = 1.25  # SDFOUT.COM / COPY, at most, on each table
STAMPS = "T.BIN"
# Seconds the whole boot may take: the rounds run without a hold between them.
TIMEOUT = 3600
# How the DOS host sizes a program's file buffers (frame/host_dos.cc): the room from
# __buffer_pool_start up to __buffer_pool_end, split among __buffer_slots files, in whole sectors.
SECTOR = 512


def buffer_size(program):
    """The size of each file buffer of the DOS `program`, from the link's symbols in its .elf beside it."""
    symbols = subprocess.run(["nm", program + ".elf"], check=True, capture_output=True, text=True).stdout
    value = {line.split()[2]: int(line.split()[0], 16) for line in symbols.splitlines() if len(line.split()) == 3}
    room = value["__buffer_pool_end"] - value["__buffer_pool_start"]
    return room // value["__buffer_slots"] // SECTOR * SECTOR


def write_table(path, shape, size):
    """NAME.DBF of `shape` with as many records as make `size` bytes; returns its record count."""
    records = size // SHAPES[shape]
    run.write_table(path, records, narrow=shape == "narrow")
    return records


def expected_sdf(path):
    """The SDF text of the table at `path`: each record without its flag, then CR LF."""
    with open(path, "rb") as f:
        data = f.read()
    count, header, length = struct.unpack_from("<IHH", data, 4)
    return b"".join(data[header + i * length + 1:header + (i + 1) * length] + b"\r\n" for i in range(count))


def commands(shape, calls):
    """Name: (the DOS command, the file it writes) on the table of `shape`; PROBE COPY's reads and
    writes are of `calls` bytes."""
    table = shape.upper()
    return {"sdfout": (f"C:\\SDFOUT.COM {table}>NUL", f"{table}.ASC"),
            "COPY": (f"COPY {table}.DBF {table[0]}COPY.DBF>NUL", f"{table[0]}COPY.DBF"),
            "DOS calls": (f"C:\\{freedos.OWN}\\PROBE COPY {table}.DBF {table[0]}CALLS.DBF {calls}",
                          f"{table[0]}CALLS.DBF")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(SOURCE, "build-dos"))
    parser.add_argument("--megabytes", type=float, default=4)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--smoke", action="store_true")
    options = parser.parse_args()
    missing = [tool for tool in freedos.TOOLS if shutil.which(tool) is None]
    if missing or not os.path.exists(freedos.image()):
        sys.exit("needs " + ", ".join(missing or [freedos.image()]) + " (see .ci/packages/freedos.txt)")
    build = os.path.abspath(options.build)
    sdfout, probe = os.path.join(build, "SDFOUT.COM"), os.path.join(build, "tests", "dos", "PROBE.COM")
    calls = buffer_size(sdfout)
    size = int((0.2 if options.smoke else options.megabytes) * 1e6)
    rounds = 1 if options.smoke else options.rounds

    folder = tempfile.mkdtemp(prefix="dbconv-dos-bench-")
    try:
        shutil.copy(sdfout, os.path.join(folder, "SDFOUT.COM"))
        records = {shape: write_table(os.path.join(folder, shape.upper() + ".DBF"), shape, size) for shape in SHAPES}
        # Each table's export and two copies, twice over for the disk's own needs.
        session = freedos.Session(folder, probe, room=2 * 2 * 3 * size)
        order = []
        for round_number in range(rounds):
            for shape in SHAPES:
                named = commands(shape, calls)
                for name in list(named) if round_number % 2 == 0 else list(named)[::-1]:
                    line, output = named[name]
                    session.batch(f"if exist {output} del {output}")
                    session.batch(f"C:\\{freedos.OWN}\\PROBE TIME C:\\{STAMPS}")
                    session.batch(line)
                    session.batch(f"C:\\{freedos.OWN}\\PROBE TIME C:\\{STAMPS}")
                    order.append((shape, name))
        session.execute(timeout=TIMEOUT)
        with open(os.path.join(folder, STAMPS), "rb") as f:
            stamps = struct.unpack(f"<{len(order) * 2}Q", f.read())
        for shape in SHAPES:
            with open(os.path.join(folder, shape.upper() + ".ASC"), "rb") as f:
                if f.read() != expected_sdf(os.path.join(folder, shape.upper() + ".DBF")):
                    sys.exit(f"SDFOUT.COM's {shape}.ASC is not the table's SDF text")
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    best = {}
    for (shape, name), start, end in zip(order, stamps[0::2], stamps[1::2]):
        best[shape, name] = min(best.get((shape, name), end - start), end - start)
    print(f"SDFOUT.COM ({os.path.getsize(sdfout)} bytes) against FreeDOS's COPY, in one boot of FreeDOS in qemu; "
          f"fastest of {rounds} alternating rounds, timed inside DOS by the time-stamp counter")
    print()
    print(f"| table | sdfout / COPY | target | DOS calls of {calls} bytes / COPY |")
    print("|---|---|---|---|")
    for shape, length in SHAPES.items():
        ratio = best[shape, "sdfout"] / best[shape, "COPY"]
        print(f"| {shape}: {records[shape]:,} records of {length} bytes, {size / 1e6:.1f} MB | {ratio:.2f} | "
              f"at most {TARGET} {run.verdict(ratio <= TARGET, options.smoke)} | {best[shape, 'DOS calls'] / best[shape, 'COPY']:.2f} |")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The DOS benchmark: SDFOUT.COM against FreeDOS's own COPY of the same table, on a wide table
(records of 200 bytes) and a narrow one (10 bytes), each 4 MB, in one FreeDOS boot in qemu. A third
command shows where the work goes: PROBE COPY, which copies the table in DOS reads and writes of
SDFOUT.COM's own buffer size and does nothing else, is what those DOS calls alone cost.

Usage: PYTHONPATH=tests python3 bench/dos.py [--build DIR] [--megabytes N] [--rounds N] [--smoke]
(from the top of the tree: it boots FreeDOS through the tests' support package)

  --build DIR    the DOS build folder, with SDFOUT.COM and the tests' PROBE.COM (default build-dos)
  --megabytes N  the size of each table (default 4)
  --rounds N     rounds of the commands after a warm-up round (default 5); each figure is the median
  --smoke        a small, quick run that checks that everything works; no ratio is judged

Each figure is a count of instructions, which belongs to the code, not a time, which belongs to the
host's moment as much: qemu runs with the guest's clock counting instructions (-icount), so the
processor's time-stamp counter, which PROBE TIME stamps inside DOS before and after each command,
moves on by the same 2**SHIFT for every instruction, whatever the host's load. Nothing whose length
the host decides may run between the stamps: the BIOS waits for qemu's IDE disk by polling it as
long as the host takes to answer, so the tables, the programs, the stamps and the batch of the
rounds (which COMMAND.COM reads from its disk line by line) are on a RAM drive in extended memory
(SHSURDRV over HIMEM, both from the boot floppy). A command's figure is its count less that of an empty
batch line between the same stamps (what the stamps and the batch cost), so that it is what the
command itself takes, loading a program included. Each round runs the commands on each table, the
order turned about every other round; each output is deleted before and after its command, outside
the count, so that each command finds the drive as the one before it did. A warm-up round, outside the
figures, fills DOS's buffers and leaves SDFOUT.COM's texts, which are checked at the end. On a RAM
drive DOS's own work for a file costs the least it can, so a program's own work weighs in full; and
an instruction is one step of a string move too, so the figure is work, not a 386's cycles. The boot
uses the tests' runner (tests/support/freedos.py) and needs what it needs: qemu-system-i386, mtools,
dosfstools and ../shared/freedos/freedos.img beside the checkout (or $DBCONV_FREEDOS_IMAGE), and nm
(binutils).
"""

import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile

import make_table
import run
from support import freedos
from support.dos_runs import dos_text

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)

# Bytes of a record of each shape, as make_table.py writes them.
SHAPES = {shape: length for shape, (_, _, length) in make_table.SHAPES.items()}
TARGET = 1.25  # SDFOUT.COM / COPY, at most, on each table
# The guest's clock: 2**SHIFT ns for each instruction and nothing besides (sleep=off: the clock of
# an idle processor jumps to the next timer at once, not in the host's time). At 256 ns an
# instruction the BIOS's delays at the boot take few instructions, and the timer's tick, the one
# thing of the clock's that the commands meet, comes once in some 215,000 of them.
SHIFT = 8
CLOCK = ["-icount", f"shift={SHIFT},sleep=off"]
# The RAM drive: HIMEM gives the extended memory, SHSURDRV makes a FAT drive of it with DOS's
# letter D (its exit status is that letter's number, A being 1).
RAM_DRIVE = "D"
HIMEM = "DEVICE=A:\\FREEDOS\\BIN\\HIMEM.EXE"
SHSURDRV = "A:\\FREEDOS\\BIN\\SHSURDRV.EXE"
# MiB of the machine besides the RAM drive: the first MiB (DOS's 640 KiB and the BIOS) and HIMEM's
# own, with room to spare.
BASE_MEMORY = 8
STAMPS = "T.BIN"
STAMP_SIZE = 8  # PROBE TIME adds the counter's 8 bytes for each stamp
ROUNDS = "ROUNDS.BAT"
# The command whose count every figure is taken less: what the stamps and a batch line cost.
EMPTY = ("empty line", ("REM", None))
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
    """Name: (the DOS command, the file it writes) on the table of `shape`, all on the RAM drive;
    PROBE COPY's reads and writes are of `calls` bytes."""
    table = shape.upper()
    return {"sdfout": (f"{RAM_DRIVE}:\\SDFOUT.COM {table}>NUL", f"{table}.ASC"),
            "COPY": (f"COPY {table}.DBF {table[0]}COPY.DBF>NUL", f"{table[0]}COPY.DBF"),
            "DOS calls": (f"{RAM_DRIVE}:\\PROBE COPY {table}.DBF {table[0]}CALLS.DBF {calls}",
                          f"{table[0]}CALLS.DBF")}


def kept_text(shape):
    """Where the warm-up round keeps SDFOUT.COM's text of the table of `shape`, for the check."""
    return shape.upper() + ".SDF"


def rounds_batch(rounds, calls):
    """The lines of the batch of the rounds, round 0 the warm-up, and (round, shape, name) of each
    stamped command in their order; the empty line has no shape."""
    lines, order = ["@echo off"], []
    for round_number in range(rounds + 1):
        named = [(None,) + EMPTY] + [(shape, name, command) for shape in SHAPES
                                     for name, command in commands(shape, calls).items()]
        for shape, name, (line, output) in named if round_number % 2 == 0 else named[:1] + named[:0:-1]:
            if output:
                lines.append(f"if exist {output} del {output}")
            stamp = f"{RAM_DRIVE}:\\PROBE TIME {RAM_DRIVE}:\\{STAMPS}"
            lines += [stamp, line, stamp]
            if output and round_number == 0 and name == "sdfout":
                lines.append(f"ren {output} {kept_text(shape)}")
            elif output:
                lines.append(f"del {output}")
            order.append((round_number, shape, name))
    return lines, order


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(SOURCE, "build-dos"))
    parser.add_argument("--megabytes", type=float, default=4)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--smoke", action="store_true")
    options = parser.parse_args()
    if options.rounds < 1:
        parser.error("--rounds must be at least 1")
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
        shutil.copy(probe, os.path.join(folder, "PROBE.COM"))
        records = {shape: write_table(os.path.join(folder, shape.upper() + ".DBF"), shape, size) for shape in SHAPES}
        lines, order = rounds_batch(rounds, calls)
        with open(os.path.join(folder, ROUNDS), "wb") as f:
            f.write(dos_text(lines))
        # The RAM drive holds the tables, the two texts kept and one output at a time (the narrow
        # table's text is 1.1 times the table); the machine, that and its own.
        drive_kib = 6 * size // 1024 + 1024
        session = freedos.Session(folder, probe, room=3 * size, memory=BASE_MEMORY + drive_kib // 1024,
                                  config=[HIMEM], machine=CLOCK)
        made = session.run(f"{SHSURDRV} /QQ /D:{drive_kib}K,{RAM_DRIVE}", screen=False)
        for name in ["SDFOUT.COM", "PROBE.COM", ROUNDS] + [shape.upper() + ".DBF" for shape in SHAPES]:
            session.batch(f"copy C:\\{name} {RAM_DRIVE}:\\>NUL")
        session.batch(f"{RAM_DRIVE}:")
        session.batch(f"call {RAM_DRIVE}:\\{ROUNDS}")
        session.batch("C:")
        for name in [STAMPS] + [kept_text(shape) for shape in SHAPES]:
            session.batch(f"copy {RAM_DRIVE}:\\{name} C:\\>NUL")
        session.execute(timeout=TIMEOUT)
        if made.status != ord(RAM_DRIVE) - ord("A") + 1:
            sys.exit(f"SHSURDRV made no drive {RAM_DRIVE}: (status {made.status}): " + made.stdout.decode("latin-1"))
        with open(os.path.join(folder, STAMPS), "rb") as f:
            data = f.read()
        if len(data) != len(order) * 2 * STAMP_SIZE:
            sys.exit(f"the rounds stopped after {len(data) // (2 * STAMP_SIZE)} of their {len(order)} commands")
        stamps = struct.unpack(f"<{len(order) * 2}Q", data)
        for shape in SHAPES:
            with open(os.path.join(folder, kept_text(shape)), "rb") as f:
                if f.read() != expected_sdf(os.path.join(folder, shape.upper() + ".DBF")):
                    sys.exit(f"SDFOUT.COM's {shape}.ASC is not the table's SDF text")
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    report(order, stamps, records, size, calls, os.path.getsize(sdfout), rounds, options.smoke)


def report(order, stamps, records, size, calls, program_size, rounds, smoke):
    """Prints each command's median count and the ratios, from the stamps of the commands in `order`."""
    # Instructions of each stamped command in each counted round, and less the empty line's of that round.
    counts = {}
    for (round_number, shape, name), start, end in zip(order, stamps[0::2], stamps[1::2]):
        if round_number > 0:
            counts.setdefault(round_number, {})[shape, name] = (end - start) >> SHIFT
    empty = {r: counted.pop((None, EMPTY[0])) for r, counted in counts.items()}
    net = {r: {key: n - empty[r] for key, n in counted.items()} for r, counted in counts.items()}
    median = {key: statistics.median(counted[key] for counted in net.values()) for key in net[1]}

    def ratios(shape, name, over):
        """The ratio of the medians, and the lowest and the highest ratio in one round."""
        each = [counted[shape, name] / counted[shape, over] for counted in net.values()]
        return median[shape, name] / median[shape, over], min(each), max(each)

    print(f"SDFOUT.COM ({program_size} bytes) against FreeDOS's COPY, in one boot of FreeDOS in qemu "
          f"with the guest's clock counting instructions ({' '.join(CLOCK)}), the files on a RAM drive; "
          f"each figure the median of {rounds} alternating rounds after a warm-up, in instructions less "
          f"the {statistics.median(empty.values()):,.0f} of an empty batch line")
    print()
    print(f"| table | COPY | sdfout | DOS calls of {calls} bytes |")
    print("|---|---|---|---|")
    for shape, length in SHAPES.items():
        cells = [f"{median[shape, name] / 1e6:.3f} M" for name in ("COPY", "sdfout", "DOS calls")]
        print(f"| {shape}: {records[shape]:,} records of {length} bytes, {size / 1e6:.1f} MB | "
              + " | ".join(cells) + " |")
    print()
    print("| table | sdfout / COPY | its rounds | target | DOS calls / COPY | sdfout / DOS calls |")
    print("|---|---|---|---|---|---|")
    for shape in SHAPES:
        ratio, low, high = ratios(shape, "sdfout", "COPY")
        print(f"| {shape} | {ratio:.3f} | {low:.3f} to {high:.3f} | at most {TARGET} "
              f"{run.verdict(ratio <= TARGET, smoke)} | {ratios(shape, 'DOS calls', 'COPY')[0]:.3f} | "
              f"{ratios(shape, 'sdfout', 'DOS calls')[0]:.3f} |")

if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Benchmark: sdfout against a plain copy and the peers that dump dBASE records,
and the start-up cost of tagprg and fldprg, all measured in one run.

Usage: bench/run.py [--build DIR] [--work DIR] [--records N] [--huge] [--smoke]

  --records N  records of 200 bytes in the large table (default 1,000,000: 200 MB)
  --huge       also measure peak memory on a 2 GB table
  --smoke      a small, quick run that checks that everything works; no timings are judged

Needs hyperfine, /usr/bin/time (package time), dbview and pgdbf (Debian packages).
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "examples"))
sys.path.insert(0, HERE)
import make_table  # noqa: E402

PEERS = {"hyperfine": "hyperfine", "/usr/bin/time": "time", "dbview": "dbview", "pgdbf": "pgdbf"}


def write_startup_inputs(work):
    """The largest inputs of the two script generators: 47 tags, and 255 fields of every type."""
    import dbfbuild
    import mdxbuild
    tags = [mdxbuild.Tag(f"TAG{i:02d}", f"UPPER(FIELD{i:02d})+DTOS(HIRED)", condition="BALANCE>0" if i % 2 else b"",
                         descending=i % 3 == 0, unique=i % 5 == 0) for i in range(47)]
    with open(os.path.join(work, "tags47.mdx"), "wb") as f:
        f.write(mdxbuild.index(tags))
    types = [("C", 20, 0), ("N", 8, 2), ("F", 12, 4), ("D", 8, 0), ("L", 1, 0), ("M", 10, 0)]
    fields = [(f"F{i:03d}",) + types[i % len(types)] for i in range(255)]
    with open(os.path.join(work, "fields255.dbf"), "wb") as f:
        f.write(dbfbuild.table(fields, []))


def check_tools():
    missing = [package for tool, package in PEERS.items() if shutil.which(tool) is None]
    if missing:
        sys.exit("missing tools; install them with: apt-get install " + " ".join(sorted(set(missing))))


def write_table(path, records):
    subprocess.run([sys.executable, os.path.join(HERE, "make_table.py"), path, str(records)], check=True)


def hyperfine(commands, cwd, runs, warmup):
    """Mean wall seconds of each named command, measured side by side."""
    out = os.path.join(cwd, "hyperfine.json")
    # A session of its own, without a terminal: the programs then write their screen lines to stderr,
    # which hyperfine discards, instead of painting the terminal the benchmark runs in.
    args = ["setsid", "-w", "hyperfine", "--style", "none", "--export-json", out, "-w", str(warmup), "-r", str(runs), "-N"]
    names = list(commands)
    for name in names:
        args += ["-n", name, commands[name]]
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL)
    with open(out) as f:
        results = json.load(f)["results"]
    return {r["command"]: r["mean"] for r in results}


def shell(command):
    return "sh -c " + json.dumps(command)


def peak_rss_kib(argv, cwd):
    """Peak resident set of one run, from /usr/bin/time -v."""
    done = subprocess.run(["/usr/bin/time", "-v"] + argv, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True, check=True)
    for line in done.stderr.decode().splitlines():
        if "Maximum resident set size" in line:
            return int(line.split(":")[1])
    raise RuntimeError("no peak RSS in /usr/bin/time output")


def megabytes(size):
    """A file size in MB as the tables show it: whole megabytes, with one decimal below 10 MB."""
    return f"{size / 1e6:.1f} MB" if size < 10e6 else f"{size / 1e6:.0f} MB"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--work", default=None)
    parser.add_argument("--records", type=int, default=1_000_000)
    parser.add_argument("--huge", action="store_true")
    parser.add_argument("--smoke", action="store_true")
    options = parser.parse_args()
    check_tools()

    options.build = os.path.abspath(options.build)
    sdfout = os.path.join(options.build, "sdfout", "sdfout")
    tagprg = os.path.join(options.build, "tagprg", "tagprg")
    fldprg = os.path.join(options.build, "fldprg", "fldprg")
    work = options.work or tempfile.mkdtemp(prefix="dbconv-bench-")
    os.makedirs(work, exist_ok=True)
    records = 2000 if options.smoke else options.records
    runs, warmup = (1, 0) if options.smoke else (10, 2)

    write_table(os.path.join(work, "big.dbf"), records)
    write_table(os.path.join(work, "small.dbf"), 10_000)
    size = megabytes(os.path.getsize(os.path.join(work, "big.dbf")))

    # sdfout and its references on the same table, in one hyperfine run.
    times = hyperfine({
        "cp": "cp big.dbf copy.dbf",
        "sdfout": f"{sdfout} big",
        "dbview -b -D": shell("dbview -b -D big.dbf > dbview.txt"),
        "pgdbf -P": shell("pgdbf -P big.dbf > pgdbf.sql"),
        "dd bs=128": "dd bs=128 if=big.dbf of=dd.out status=none",
    }, work, runs, warmup)

    rss = {"2 MB": peak_rss_kib([sdfout, "small"], work), size: peak_rss_kib([sdfout, "big"], work)}
    if options.huge:
        write_table(os.path.join(work, "huge.dbf"), 10_000_000)
        rss["2 GB"] = peak_rss_kib([sdfout, "huge"], work)
        os.remove(os.path.join(work, "huge.dbf"))
        os.remove(os.path.join(work, "huge.asc"))

    startup = {}
    if os.path.exists(tagprg) and os.path.exists(fldprg):
        write_startup_inputs(work)
        startup = hyperfine({
            "/bin/true": "/bin/true",
            # What creating a small file costs on this file system, whatever writes it.
            "cp of an 8 KB file": "cp fields255.dbf copy255.dbf",
            "tagprg (47 tags)": f"{tagprg} tags47",
            "fldprg (255 fields)": f"{fldprg} fields255",
        }, work, 10 if options.smoke else 200, 0 if options.smoke else 20)

    print(f"table: {records:,} records of 200 bytes, {size}, page cache warm")
    print()
    print("| command | mean wall time | ratio to sdfout |")
    print("|---|---|---|")
    for name, seconds in times.items():
        print(f"| {name} | {seconds:.3f} s | {seconds / times['sdfout']:.2f} |")
    print()
    print(f"sdfout / cp: {times['sdfout'] / times['cp']:.2f} (target at most 2.0)")
    print(f"dbview -b -D / sdfout: {times['dbview -b -D'] / times['sdfout']:.2f} (target at least 5)")
    print()
    print("| table | sdfout peak RSS |")
    print("|---|---|")
    for name, kib in rss.items():
        print(f"| {name} | {kib / 1024:.2f} MiB |")
    if startup:
        print()
        print("| command | mean wall time | ratio to /bin/true |")
        print("|---|---|---|")
        for name, seconds in startup.items():
            print(f"| {name} | {seconds * 1000:.2f} ms | {seconds / startup['/bin/true']:.2f} |")

    if options.work is None:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

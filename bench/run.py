#!/usr/bin/env python3
"""Benchmark: sdfout against the floor of any file-to-file copy (dd bs=64K), a plain copy and
the peers that dump dBASE records, on a wide and a narrow table; its peak memory from 2 MB to
2 GB; and the start-up cost of tagprg and fldprg. Everything is measured in one run.

Usage: PYTHONPATH=tests python3 bench/run.py [--build DIR] [--work DIR] [--records N] [--rounds N] [--huge] [--smoke]
(from the top of the tree: the tests' support package makes the tables)

  --records N  records of 200 bytes in the wide table (default 1,000,000: 200 MB); the narrow
               table has 20 times as many records of 10 bytes, the same size
  --rounds N   rounds of the table commands (default 5); each figure is the fastest round
  --work DIR   where the tables go (default a new folder on tmpfs, /dev/shm, when there is one)
  --huge       also measure peak memory on a 2 GB table
  --smoke      a small, quick run that checks that everything works; no timings are judged

The table commands run in alternating rounds, one after the other in each round, so that a
change of load on the machine touches them all alike; wall time and CPU time (user + system)
come from the kernel's account of each finished run (wait4). Peak memory comes from
/usr/bin/time -v, whose own small process is what the program starts from (the benchmark's
Python would count in the kernel's figure for its child). Needs hyperfine (for the start-up
times), /usr/bin/time (package time), dbview and pgdbf (Debian packages).
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)

PEERS = {"hyperfine": "hyperfine", "/usr/bin/time": "time", "dbview": "dbview", "pgdbf": "pgdbf"}
NARROW_PER_WIDE = 20  # narrow records (10 bytes) for each wide one (200 bytes): the same table size
TARGETS = {"wide": 1.25, "narrow": 1.5}  # sdfout / dd bs=64K, wall and CPU, at most
DBVIEW_TARGET = 5  # dbview -b -D / sdfout on the wide table, at least
RSS_LIMIT_MIB = 4


def write_startup_inputs(work):
    """The largest inputs of the two script generators: 47 tags, and 255 fields of every type."""
    from support import dbfbuild, mdxbuild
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


def write_table(path, records, narrow=False):
    subprocess.run([sys.executable, os.path.join(HERE, "make_table.py")] + (["--narrow"] if narrow else [])
                   + [path, str(records)], check=True)


def file_system(folder):
    done = subprocess.run(["stat", "-f", "-c", "%T", folder], capture_output=True, text=True)
    return done.stdout.strip() or "unknown"


def default_work(needed):
    """A new folder on tmpfs when it has room for `needed` bytes, else in the usual temporary folder."""
    shm = "/dev/shm"
    if os.path.isdir(shm) and os.access(shm, os.W_OK):
        info = os.statvfs(shm)
        if info.f_bavail * info.f_frsize >= needed:
            return tempfile.mkdtemp(prefix="dbconv-bench-", dir=shm)
    return tempfile.mkdtemp(prefix="dbconv-bench-")


def measure(argv, cwd, stdout=None):
    """Wall seconds and CPU seconds (user + system) of one run of `argv`.

    A session of its own, without a terminal: the programs then write their screen lines to
    stderr, which is discarded, instead of painting the terminal the benchmark runs in.
    """
    out = open(os.path.join(cwd, stdout), "wb") if stdout else subprocess.DEVNULL
    try:
        start = time.perf_counter()
        child = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL,
                                 start_new_session=True)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
    finally:
        if stdout:
            out.close()
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        raise RuntimeError(f"{argv} ended with status {child.returncode}")
    return wall, usage.ru_utime + usage.ru_stime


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


def alternating(commands, cwd, rounds):
    """The fastest wall and the fastest CPU time of each command over `rounds` rounds, after one warm-up round.

    Each run writes a new file: its output of the round before is removed first, outside the
    timing, so that no command pays for freeing the old one and the redirected peers do not
    get that for free while the others pay.
    """
    best = {name: [float("inf"), float("inf")] for name in commands}
    for round_number in range(rounds + 1):
        for name, (argv, stdout, output) in commands.items():
            if os.path.exists(os.path.join(cwd, output)):
                os.remove(os.path.join(cwd, output))
            wall, cpu = measure(argv, cwd, stdout)
            if round_number > 0:
                best[name] = [min(best[name][0], wall), min(best[name][1], cpu)]
    return best


def hyperfine(commands, cwd, runs, warmup):
    """Mean wall seconds of each named command, measured side by side."""
    out = os.path.join(cwd, "hyperfine.json")
    args = ["setsid", "-w", "hyperfine", "--style", "none", "--export-json", out, "-w", str(warmup), "-r", str(runs), "-N"]
    names = list(commands)
    for name in names:
        args += ["-n", name, commands[name]]
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL)
    with open(out) as f:
        results = json.load(f)["results"]
    return {r["command"]: r["mean"] for r in results}


def table_commands(sdfout, base, peers):
    """Name: (argv, the file its stdout goes to or None, the file it writes)."""
    commands = {
        "dd bs=64K": (["dd", f"if={base}.dbf", "of=dd.out", "bs=64K", "status=none"], None, "dd.out"),
        "cp": (["cp", f"{base}.dbf", "copy.dbf"], None, "copy.dbf"),
        "sdfout": ([sdfout, base], None, f"{base}.asc"),
    }
    if peers:
        commands.update({
            "dbview -b -D": (["dbview", "-b", "-D", f"{base}.dbf"], "dbview.txt", "dbview.txt"),
            "pgdbf -P": (["pgdbf", "-P", f"{base}.dbf"], "pgdbf.sql", "pgdbf.sql"),
            "dd bs=128": (["dd", f"if={base}.dbf", "of=dd.out", "bs=128", "status=none"], None, "dd.out"),
        })
    return commands


def verdict(ok, smoke):
    return "(not judged)" if smoke else ("ok" if ok else "MISSED")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--work", default=None)
    parser.add_argument("--records", type=int, default=1_000_000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--huge", action="store_true")
    parser.add_argument("--smoke", action="store_true")
    options = parser.parse_args()
    check_tools()

    options.build = os.path.abspath(options.build)
    sdfout = os.path.join(options.build, "sdfout", "sdfout")
    tagprg = os.path.join(options.build, "tagprg", "tagprg")
    fldprg = os.path.join(options.build, "fldprg", "fldprg")
    records = 2000 if options.smoke else options.records
    # Each table, its export and the copies of the commands, and with --huge the 2 GB table and its export.
    work = options.work or default_work(5 * 200 * records * 2 + (4_100_000_000 if options.huge else 0))
    os.makedirs(work, exist_ok=True)
    rounds = 1 if options.smoke else options.rounds

    write_table(os.path.join(work, "wide.dbf"), records)
    write_table(os.path.join(work, "narrow.dbf"), records * NARROW_PER_WIDE, narrow=True)
    write_table(os.path.join(work, "small.dbf"), 10_000)
    sizes = {name: megabytes(os.path.getsize(os.path.join(work, name + ".dbf"))) for name in ("wide", "narrow", "small")}

    # Each table's commands in alternating rounds; the peers only on the wide table, as on the narrow
    # one they take many times as long and are no target.
    times = {"wide": alternating(table_commands(sdfout, "wide", peers=True), work, rounds),
             "narrow": alternating(table_commands(sdfout, "narrow", peers=False), work, rounds)}

    rss = {sizes["small"]: peak_rss_kib([sdfout, "small"], work)}
    for name in ("wide", "narrow"):
        rss[f"{sizes[name]}, {name}"] = peak_rss_kib([sdfout, name], work)
    if options.huge:
        write_table(os.path.join(work, "huge.dbf"), 10_000_000)
        rss[f"{os.path.getsize(os.path.join(work, 'huge.dbf')) / 1e9:.0f} GB, wide"] = peak_rss_kib([sdfout, "huge"], work)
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

    load = os.getloadavg()
    print(f"wide table: {records:,} records of 200 bytes, {sizes['wide']}; narrow table: "
          f"{records * NARROW_PER_WIDE:,} records of 10 bytes, {sizes['narrow']}")
    print(f"on {file_system(work)}, page cache warm; fastest of {rounds} alternating rounds; "
          f"load average {load[0]:.2f} {load[1]:.2f} {load[2]:.2f} at the end")
    print()
    print("| command | wide: wall | wide: CPU | narrow: wall | narrow: CPU |")
    print("|---|---|---|---|---|")
    for name in times["wide"]:
        cells = []
        for table in ("wide", "narrow"):
            wall, cpu = times[table].get(name, (None, None))
            cells += ["–", "–"] if wall is None else [f"{wall:.3f} s", f"{cpu:.3f} s"]
        print(f"| {name} | " + " | ".join(cells) + " |")
    print()
    print("| ratio | wall | CPU | target |")
    print("|---|---|---|---|")
    for table in ("wide", "narrow"):
        wall, cpu = (times[table]["sdfout"][i] / times[table]["dd bs=64K"][i] for i in (0, 1))
        ok = wall <= TARGETS[table] and cpu <= TARGETS[table]
        print(f"| sdfout / dd bs=64K, {table} | {wall:.2f} | {cpu:.2f} | at most {TARGETS[table]} "
              f"{verdict(ok, options.smoke)} |")
    wall, cpu = (times["wide"]["dbview -b -D"][i] / times["wide"]["sdfout"][i] for i in (0, 1))
    print(f"| dbview -b -D / sdfout, wide | {wall:.2f} | {cpu:.2f} | at least {DBVIEW_TARGET} "
          f"{verdict(wall >= DBVIEW_TARGET, options.smoke)} |")
    wall, cpu = (times["wide"]["sdfout"][i] / times["wide"]["cp"][i] for i in (0, 1))
    print(f"| sdfout / cp, wide | {wall:.2f} | {cpu:.2f} | |")
    print()
    print("| table | sdfout peak RSS |")
    print("|---|---|")
    for name, kib in rss.items():
        print(f"| {name} | {kib / 1024:.2f} MiB |")
    spread = (max(rss.values()) - min(rss.values())) / 1024
    print(f"largest {max(rss.values()) / 1024:.2f} MiB (at most {RSS_LIMIT_MIB} MiB "
          f"{verdict(max(rss.values()) <= RSS_LIMIT_MIB * 1024, options.smoke)}), spread {spread:.2f} MiB")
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

"""What the two DOS runners share (dosbox.py, freedos.py): a session of many
program runs in one start of DOS, over a host folder that is C: (DOSBox mounts
it; FreeDOS gets a disk made from it, and its files come back into it), and
what each run leaves: its exit status, standard output, screen and the
interrupt vectors that the programs take, as PROBE VECTORS reads them.

A runner says how a run's status and screen are recorded and how DOS starts;
a test gathers its runs into one session and looks at them after `execute`.
"""

import os
import shutil

# The runner's own files on C:, beside what the tests put there.
OWN = "DBT"


def dos_text(lines, encoding="ascii"):
    """`lines` as the bytes of a DOS text file: each line ended with CR LF."""
    return "".join(line + "\r\n" for line in lines).encode(encoding)


class Screen:
    """The text screen as PROBE DUMP writes it: the video mode, the size, the cursor (`cursor` is its
    1-based column and row), then (character, attribute) cells."""

    def __init__(self, data):
        self.mode, self.columns, self.rows = data[0], data[1], data[2]
        self.cursor = (data[3] + 1, data[4] + 1)
        self.cells = data[5:]
        if len(self.cells) != 2 * self.columns * self.rows:
            raise ValueError(f"screen dump of {len(self.cells)} bytes for {self.columns}x{self.rows}")

    def cell(self, column, row):
        """(character, attribute) at the 1-based column and row."""
        at = 2 * ((row - 1) * self.columns + column - 1)
        return chr(self.cells[at]), self.cells[at + 1]

    def row(self, number):
        """Row `number` (1-based) as text, trailing blanks removed."""
        return "".join(self.cell(c, number)[0] for c in range(1, self.columns + 1)).rstrip(" ")

    def rows_text(self):
        """Every row as text, for a message."""
        return "\n".join(self.row(r) for r in range(1, self.rows + 1))

    def attributes(self):
        """Every attribute on the screen."""
        return set(self.cells[1::2])


class Run:
    """One program run of a session; `status`, `stdout`, `screen` and `vectors` are there after `execute`."""

    def __init__(self, number, command):
        self.number, self.command = number, command
        self.status = self.stdout = self.screen = self.vectors = None

    def __repr__(self):
        return f"run {self.number}: {self.command}"


class Session:
    """The runs of one start of DOS, in the order they are added; `folder` is C:. After `execute`,
    `vectors` holds the vectors as the shell had them before the first run. A runner supplies
    `after_lines(run, screen)`, the batch lines that record a run's status, its vectors and, when
    `screen`, its screen."""

    def __init__(self, folder, probe):
        self.folder = folder
        self.runs = []
        self.lines = []
        self.vectors = None
        self.own = os.path.join(folder, OWN)
        for sub in ("O", "S", "V"):
            os.makedirs(os.path.join(self.own, sub), exist_ok=True)
        shutil.copy(probe, os.path.join(self.own, "PROBE.COM"))

    def batch(self, line):
        """Adds a line of its own to the batch (a PROBE command, a CD)."""
        self.lines.append(line)

    def run(self, command, directory="C:\\", screen=True):
        """Adds a run of `command` (a DOS command line) in `directory`; returns its `Run`."""
        run = Run(len(self.runs), command)
        self.runs.append(run)
        self.lines += [directory[:2], "cd " + directory[2:], f"{command}>C:\\{OWN}\\O\\{run.number}.TXT"]
        self.lines += self.after_lines(run, screen)
        return run

    @staticmethod
    def vectors_file(run):
        """Where PROBE writes the vectors after `run`."""
        return f"C:\\{OWN}\\V\\{run.number}.BIN"

    def write_batch(self):
        """ALL.BAT in the runner's folder: the vectors before the first run, then every line added."""
        first = ["@echo off", f"C:\\{OWN}\\PROBE VECTORS C:\\{OWN}\\V\\START.BIN"]
        with open(os.path.join(self.own, "ALL.BAT"), "wb") as f:
            f.write(dos_text(first + self.lines, "latin-1"))

    def collect(self, said):
        """Fills in each run's results from the files the batch left; `said` is what DOS's start
        printed, for the message when a run has no status."""
        statuses = self.recorded()
        for run in self.runs:
            if run.number not in statuses:
                raise AssertionError(f"no status for {run}; {said}")
            run.status = statuses[run.number]
            with open(os.path.join(self.own, "O", f"{run.number}.TXT"), "rb") as f:
                run.stdout = f.read()
            with open(os.path.join(self.own, "V", f"{run.number}.BIN"), "rb") as f:
                run.vectors = f.read()
            dump = os.path.join(self.own, "S", f"{run.number}.BIN")
            if os.path.exists(dump):
                with open(dump, "rb") as f:
                    run.screen = Screen(f.read())
        with open(os.path.join(self.own, "V", "START.BIN"), "rb") as f:
            self.vectors = f.read()
        return self.runs

    def recorded(self):
        """{run number: exit status} as RC.TXT holds them so far."""
        path = os.path.join(self.own, "RC.TXT")
        if not os.path.exists(path):
            return {}
        with open(path, "rb") as f:
            pairs = [line.split() for line in f.read().decode("ascii").splitlines()]
        return {int(p[0]): int(p[1]) for p in pairs if len(p) == 2}

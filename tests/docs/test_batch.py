"""The commands of docs/many-tables.md, run as they stand by bash on a
pseudo-terminal (the user's screen) in a folder of tables named as Linux
tools name them, and a few as DOS does: every table converts as a run of its
own would; the loop draws each run on the screen, while convert_all, for each
program, leaves the screen alone and puts each run's lines in a log of that
table's own; in a folder without tables none of them starts a program.
"""

import os
import pty
import re
import shutil
import tempfile

from support import dbfbuild, places, process, programs, runner, texts

# The page of the commands.
PAGE = "docs/many-tables.md"
# What each program reads in the folder, in any letter case, and the extension of what it writes.
PROGRAMS = {"sdfout": (".dbf", ".asc"), "fldprg": (".dbf", ".dbs"), "tagprg": (".mdx", ".idx")}
ESC = b"\x1b"


def commands():
    """The page's commands, as (program, the program's name for a log, command): the loop, then
    convert_all, as its block defines it, called as the page calls it for each program."""
    text = texts.read_document(PAGE)
    loop, define, call = re.findall(r"^```sh\n(.*?)\n```$", text, re.S | re.M)
    calls = [call] + re.findall(r"`(convert_all [^`]+)`", text)
    found = [("sdfout", None, loop)]
    for line in calls:
        program = line.split()[1]
        found.append((program, program, define + "\n" + line))
    return found


def make_tables(folder):
    """A folder as Linux tools leave it, lower-case names, with two tables copied from DOS in upper case."""
    examples = os.path.join(places.SOURCE, "examples")
    for source, name in (("parts.dbf", "parts.dbf"), ("parts.mdx", "parts.mdx"), ("staff.dbf", "STAFF.DBF")):
        shutil.copy(os.path.join(examples, source), os.path.join(folder, name))
    shutil.copy(os.path.join(examples, "parts.mdx"), os.path.join(folder, "STOCK.MDX"))
    for n in range(1, 6):
        records = [(" ", ["ORDER%d-%d" % (n, r), "%3d" % (n * r)]) for r in range(n)]
        with open(os.path.join(folder, "orders%d.dbf" % n), "wb") as f:
            f.write(dbfbuild.table([("ORDER", "C", 8, 0), ("QTY", "N", 3, 0)], records))


def run_on_terminal(command, cwd, path):
    """Runs `command` with bash on a new pty as its controlling terminal; returns status and the bytes shown."""
    pid, master = pty.fork()
    if pid == 0:
        try:
            os.chdir(cwd)
            os.execve("/bin/bash", ["bash", "-e", "-c", command], dict(os.environ, PATH=path))
        finally:
            os._exit(127)
    shown = b""
    while True:
        try:
            data = os.read(master, 4096)
        except OSError:  # the pty is gone once every writer has ended
            break
        if not data:
            break
        shown += data
    _, status = os.waitpid(pid, 0)
    os.close(master)
    return os.waitstatus_to_exitcode(status), shown


class BatchTest(process.FolderTest):
    def reference_runs(self, program_name):
        """Each input of the program in the folder, run on its own: {base name: (stderr lines, output bytes)}."""
        input_extension, output_extension = PROGRAMS[program_name]
        runs = {}
        for name in sorted(os.listdir(self.tables)):
            base, extension = os.path.splitext(name)
            if extension.lower() != input_extension:
                continue
            with tempfile.TemporaryDirectory() as alone:
                shutil.copy(os.path.join(self.tables, name), alone)
                result = process.run(programs.path(program_name), [base], alone)
                self.assertEqual((result.status, result.stdout), (0, b""), name)
                with open(os.path.join(alone, base + output_extension), "rb") as f:
                    runs[base] = (result.lines, f.read())
        return runs

    def setUp(self):
        super().setUp()
        self.tables = self.path("tables")
        os.mkdir(self.tables)
        make_tables(self.tables)
        folders = [os.path.dirname(programs.path(p)) for p in PROGRAMS]
        self.search_path = os.pathsep.join(folders + [os.environ.get("PATH", "/usr/bin:/bin")])

    def test_commands_convert_every_table(self):
        found = commands()
        self.assertEqual([(p, log) for p, log, _ in found],
                         [("sdfout", None), ("sdfout", "sdfout"), ("fldprg", "fldprg"), ("tagprg", "tagprg")])
        for number, (program_name, log_name, command) in enumerate(found):
            with self.subTest(command=command.split("\n")[-1]):
                folder = self.path("run%d" % number)
                shutil.copytree(self.tables, folder)
                status, shown = run_on_terminal(command, folder, self.search_path)
                self.assertEqual(status, 0, shown.decode("latin-1"))

                expected = self.reference_runs(program_name)
                output_extension = PROGRAMS[program_name][1]
                logs = [base + "." + log_name + ".log" for base in expected] if log_name else []
                written = sorted(set(os.listdir(folder)) - set(os.listdir(self.tables)))
                self.assertEqual(written, sorted([base + output_extension for base in expected] + logs))
                for base, (_, data) in expected.items():
                    self.assertEqual(self.read(os.path.join(folder, base + output_extension)), data, base)

                if log_name:
                    # The screen stays as it was: no program cleared it or drew on it; each log holds the lines
                    # of its own table's run, as a run of its own writes them, and nothing else.
                    self.assertFalse(ESC in shown, "a program drew on the screen")
                    self.assertNotIn(programs.CREDIT_LINE.encode(), shown)
                    for base, (lines, _) in expected.items():
                        with open(os.path.join(folder, base + "." + log_name + ".log"), "rb") as f:
                            self.assertEqual(f.read().decode("latin-1").split("\n")[:-1], lines, base)
                else:
                    # Straight on a terminal, each program draws its screen there.
                    self.assertIn(ESC, shown)
                    self.assertEqual(shown.count(programs.CREDIT_LINE.encode()), len(expected))

    def test_commands_run_nothing_in_a_folder_without_tables(self):
        for number, (_, _, command) in enumerate(commands()):
            with self.subTest(command=command.split("\n")[-1]):
                folder = self.path("empty%d" % number)
                os.mkdir(folder)
                status, shown = run_on_terminal(command, folder, self.search_path)
                self.assertEqual((status, shown, os.listdir(folder)), (0, b"", []),
                                 "no program drew its screen and no table was named")


if __name__ == "__main__":
    runner.main()

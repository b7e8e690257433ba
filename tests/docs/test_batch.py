"""The README's commands for many tables at once, run as they stand by bash on
a pseudo-terminal (the user's screen) in a folder of tables named as DOS names
them: every table converts as a run of its own would, and the commands that
promise a readable screen leave it alone and put the programs' lines in logs;
in a folder without tables none of them starts a program.
"""

import collections
import os
import pty
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import e2e_support as e2e  # noqa: E402
import dbfbuild  # noqa: E402

SECTION = "## Many tables at once"
# What each program reads in the folder, and the extension of what it writes.
PROGRAMS = {"sdfout": (".DBF", ".asc"), "fldprg": (".DBF", ".dbs"), "tagprg": (".MDX", ".idx")}
ESC = b"\x1b"


def batch_blocks():
    """The sh blocks of the README's section on many tables, in order."""
    with open(os.path.join(e2e.SOURCE, "README.md"), encoding="utf-8") as f:
        text = f.read()
    start = text.index("\n" + SECTION + "\n")
    end = text.find("\n## ", start + 1)
    return re.findall(r"^```sh\n(.*?)\n```$", text[start:end if end >= 0 else None], re.S | re.M)


def make_tables(folder):
    """A folder as copied from DOS: upper-case names, the examples and a few more tables."""
    examples = os.path.join(e2e.SOURCE, "examples")
    for source, name in (("parts.dbf", "PARTS.DBF"), ("parts.mdx", "PARTS.MDX"), ("staff.dbf", "STAFF.DBF")):
        shutil.copy(os.path.join(examples, source), os.path.join(folder, name))
    shutil.copy(os.path.join(examples, "parts.mdx"), os.path.join(folder, "STOCK.MDX"))
    for n in range(1, 6):
        records = [(" ", ["ORDER%d-%d" % (n, r), "%3d" % (n * r)]) for r in range(n)]
        with open(os.path.join(folder, "ORDERS%d.DBF" % n), "wb") as f:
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


class BatchTest(e2e.FolderTest):
    def reference_runs(self, program_name):
        """Each input of the program in the folder, run on its own: {output name: (stderr lines, output bytes)}."""
        input_extension, output_extension = PROGRAMS[program_name]
        runs = {}
        for name in sorted(os.listdir(self.tables)):
            if not name.endswith(input_extension):
                continue
            base = name[:-len(input_extension)]
            with tempfile.TemporaryDirectory() as alone:
                shutil.copy(os.path.join(self.tables, name), alone)
                result = e2e.run(e2e.program(program_name), [base], alone)
                self.assertEqual((result.status, result.stdout), (0, b""), name)
                with open(os.path.join(alone, base + output_extension), "rb") as f:
                    runs[base + output_extension] = (result.lines, f.read())
        return runs

    def setUp(self):
        super().setUp()
        self.tables = self.path("tables")
        os.mkdir(self.tables)
        make_tables(self.tables)
        folders = [os.path.dirname(e2e.program(p)) for p in PROGRAMS]
        self.search_path = os.pathsep.join(folders + [os.environ.get("PATH", "/usr/bin:/bin")])

    def test_blocks_convert_every_table(self):
        blocks = batch_blocks()
        self.assertEqual(len(blocks), 3, "a loop, a parallel run and a run with logs")
        for number, block in enumerate(blocks):
            with self.subTest(block=number):
                folder = self.path("run%d" % number)
                shutil.copytree(self.tables, folder)
                status, shown = run_on_terminal(block, folder, self.search_path)
                self.assertEqual(status, 0, shown.decode("latin-1"))

                used = [p for p in PROGRAMS if re.search(r"\b%s\b" % p, block)]
                self.assertTrue(used, block)
                expected = {}
                for program_name in used:
                    expected.update(self.reference_runs(program_name))
                logs = re.findall(r"2>>?\s*(\S+)", block)
                written = sorted(set(os.listdir(folder)) - set(os.listdir(self.tables)))
                self.assertEqual(written, sorted(list(expected) + logs))
                for output, (_, data) in expected.items():
                    self.assertEqual(self.read(os.path.join(folder, output)), data, output)

                if "setsid -w" in block:
                    # The screen stays as it was: no program cleared it or drew on it.
                    self.assertFalse(ESC in shown, "a program drew on the screen")
                    self.assertNotIn(e2e.CREDIT_LINE.encode(), shown)
                    logged = []
                    for log in logs:
                        with open(os.path.join(folder, log), "rb") as f:
                            logged += f.read().decode("latin-1").split("\n")[:-1]
                    every_line = [line for lines, _ in expected.values() for line in lines]
                    self.assertEqual(collections.Counter(logged), collections.Counter(every_line))
                else:
                    # Straight on a terminal, each program draws its screen there.
                    self.assertIn(ESC, shown)
                    self.assertEqual(shown.count(e2e.CREDIT_LINE.encode()), len(expected))

    def test_blocks_run_nothing_in_a_folder_without_tables(self):
        for number, block in enumerate(batch_blocks()):
            with self.subTest(block=number):
                folder = self.path("empty%d" % number)
                os.mkdir(folder)
                status, shown = run_on_terminal(block, folder, self.search_path)
                # A closing grep finds no completion line, as no program ran to write one.
                ends_with_grep = block.split("\n")[-1].startswith("grep ")
                self.assertEqual(status, 1 if ends_with_grep else 0, shown.decode("latin-1"))
                self.assertEqual(shown, b"", "no program drew its screen and no table was named")
                logs = re.findall(r"2>>?\s*(\S+)", block)
                self.assertEqual(sorted(os.listdir(folder)), sorted(logs))
                for log in logs:
                    self.assertEqual(self.read(os.path.join(folder, log)), b"", log)


if __name__ == "__main__":
    e2e.main()

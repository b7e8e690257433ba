"""The README: its two opening commands are the ones a user and CI run, what
it shows each program write is what the built program really writes, and its
batch examples convert, log and stop as it says.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import e2e_support as e2e  # noqa: E402
import doc_check  # noqa: E402

SET_UP = ('tools/install-deps.sh --build && cmake -S . -B build && cmake --build build -j"$(nproc)"'
          ' && (cd examples && ../build/sdfout/sdfout parts) && cat examples/parts.asc')
TEST = ('tools/install-deps.sh --test && cmake -S . -B build && cmake --build build -j"$(nproc)"'
        ' && ctest --test-dir build --output-on-failure -j"$(nproc)"')


def read(*parts):
    with open(os.path.join(e2e.SOURCE, *parts), encoding="utf-8") as f:
        return f.read()


def shell_blocks(text, heading):
    """The sh code blocks of the README's part under `heading`, up to the next heading."""
    part = text.split("\n" + heading + "\n", 1)[1].split("\n#", 1)[0]
    return re.findall(r"^```sh\n(.*?)\n```$", part, re.S | re.M)


class ReadmeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.text = read("README.md")
        cls.lines = cls.text.split("\n")

    def test_opens_with_the_set_up_and_test_commands(self):
        blocks = re.findall(r"^```[a-z]*\n(.*?)\n```$", self.text, re.S | re.M)
        self.assertEqual(blocks[:2], [SET_UP, TEST])
        # CI runs the README's test command, character for character.
        self.assertIn("\n" + TEST + "\n", read(".ci", "run"))

    def test_shows_the_real_screen_and_output(self):
        for program_name, console, output in doc_check.example_runs():
            for what, block in (("banner", console[:4]), ("completion line", console[-1:]),
                                ("example output", output)):
                with self.subTest(program=program_name, block=what):
                    self.assertTrue(doc_check.contains_block(self.lines, block), "\n".join(block))

    def test_shows_the_real_crafted_lines(self):
        for program_name, lines in doc_check.crafted_lines():
            for line in lines:
                with self.subTest(program=program_name, line=line):
                    self.assertIn("`" + line + "`", self.text)


class BatchUseTest(e2e.FolderTest):
    """The README's loop and parallel run over *.DBF, run as shown on copies of the example table."""

    @classmethod
    def setUpClass(cls):
        e2e.skip_on_windows("the README's shell commands start the Linux programs by name")
        cls.loop, cls.parallel = shell_blocks(read("README.md"), "## Many tables at once")[:2]

    def run_block(self, block, tables, failing=""):
        """Runs `block` in a folder of its own holding TABLE.DBF for each letter of `tables`; the output of
        each letter of `failing` cannot be created. Gives the shell's status, the .asc files written and the log."""
        folder = tempfile.mkdtemp(dir=self.folder)
        for table in tables:
            shutil.copy(os.path.join(e2e.SOURCE, "examples", "parts.dbf"), os.path.join(folder, table + ".DBF"))
        for table in failing:
            os.mkdir(os.path.join(folder, table + ".asc"))  # failure 005
        path = os.path.dirname(e2e.program("sdfout")) + os.pathsep + os.environ["PATH"]
        done = subprocess.run(["bash", "-c", block], cwd=folder, env=dict(os.environ, PATH=path),
                              stdin=subprocess.DEVNULL, capture_output=True, start_new_session=True, timeout=120)
        written = {}
        for name in sorted(os.listdir(folder)):
            if name.endswith(".asc") and os.path.isfile(os.path.join(folder, name)):
                with open(os.path.join(folder, name), "rb") as f:
                    written[name] = f.read()
        log = None
        if os.path.exists(os.path.join(folder, "sdfout.log")):
            with open(os.path.join(folder, "sdfout.log"), encoding="latin-1") as f:
                log = f.read()
        return done.returncode, written, log

    def exported(self, tables):
        return {table + ".asc": e2e.expected_output("sdfout", "parts.asc") for table in tables}

    def test_loop_converts_each_table_and_stops_at_the_first_failure(self):
        for tables, failing, exported in (("AC", "", "AC"), ("ABC", "B", "A")):
            with self.subTest(tables=tables, failing=failing):
                status, written, _ = self.run_block(self.loop, tables, failing)
                self.assertEqual((status, written), (0, self.exported(exported)))

    def test_parallel_run_logs_every_table_and_reports_a_failure(self):
        for tables, failing, want_status, exported in (("ABC", "", 0, "ABC"), ("AB", "B", 123, "A")):
            with self.subTest(tables=tables, failing=failing):
                status, written, log = self.run_block(self.parallel, tables, failing)
                self.assertEqual((status, written), (want_status, self.exported(exported)))
                for table in exported:
                    self.assertIn(f"\nA DBF compatible text file of type sdf has been written to {table}.ASC\n", log)


if __name__ == "__main__":
    e2e.main()

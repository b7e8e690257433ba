"""The README: its two opening commands are the ones a user and CI run, what
it shows each program write is what the built program really writes, its
commands that need root work as root and through sudo, and its batch examples
convert, log and stop as it says, and start nothing in a folder without tables.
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

    def test_host_readmes_hold_the_sdf_load_commands(self):
        block = [". " + command for command in doc_check.sdf_load_commands()]
        for path in (("dos", "README.TXT"), ("windows", "README.txt")):
            with self.subTest(path[0]):
                self.assertTrue(doc_check.contains_block(read(*path).split("\n"), block), "\n".join(block))

    def test_names_the_zips_that_the_builds_make(self):
        version = os.environ["DBCONV_VERSION"]
        for name in (f"dbconv-{version}-win32.zip", f"dbconv-{version}-win64.zip", os.environ["DBCONV_DOS_ZIP_NAME"]):
            with self.subTest(name):
                self.assertIn("`" + name + "`", self.text)

    def test_shows_the_real_crafted_lines(self):
        for program_name, lines in doc_check.crafted_lines():
            for line in lines:
                with self.subTest(program=program_name, line=line):
                    self.assertIn("`" + line + "`", self.text)
        for program_name, line in doc_check.crafted_words():
            with self.subTest(program=program_name, line=line):
                self.assertIn("`" + line + "`", self.text)


def linux_code(text):
    """The code of the README outside its parts for other hosts: each fenced block and each inline span."""
    parts = re.split(r"^(?=## )", text, flags=re.M)
    linux = "".join(part for part in parts if not re.match(r"## On (Windows|DOS)", part))
    blocks = re.findall(r"^```[a-z]*\n(.*?)\n```$", linux, re.S | re.M)
    prose = re.sub(r"^```[a-z]*\n.*?\n```$", "", linux, flags=re.S | re.M)
    return blocks + re.findall(r"`([^`\n]+)`", prose)


# Stands for sudo where sudo is installed, and for nothing in a root shell without it.
AS_ROOT = "$(command -v sudo) "


class RootCommandsTest(e2e.FolderTest):
    """Every command that needs root works as root without sudo and as a user who may use sudo."""

    def test_root_commands_go_through_sudo_only_where_there_is_one(self):
        bare = re.compile(r"(?<!\$\(command -v )\bsudo\b|(?<!\$\(command -v sudo\) )\bapt-get install\b")
        code = linux_code(read("README.md"))
        self.assertTrue(any(AS_ROOT + "cmake --install" in piece for piece in code))
        for piece in code:
            with self.subTest(code=piece):
                self.assertIsNone(bare.search(piece))

    @e2e.not_on("windows", "the README's install commands are for the Linux build")
    def test_install_commands_install_with_and_without_sudo(self):
        block = shell_blocks(read("README.md"), "## Installing")[0]
        self.assertIn(AS_ROOT + "cmake --install build", block)
        build = os.path.dirname(os.path.dirname(e2e.program("sdfout")))
        tools = self.path("tools")
        os.mkdir(tools)
        os.symlink(shutil.which("cmake"), os.path.join(tools, "cmake"))
        with open(os.path.join(tools, "sudo"), "w") as f:
            f.write('#!/bin/sh\necho "$*" >>"$SUDO_RECORD"\nexec "$@"\n')
        os.chmod(os.path.join(tools, "sudo"), 0o755)
        without_sudo = self.path("without-sudo")
        os.mkdir(without_sudo)
        os.symlink(shutil.which("cmake"), os.path.join(without_sudo, "cmake"))
        for what, path, through_sudo in (("root, no sudo installed", without_sudo, ""),
                                         ("a user with sudo", tools, "cmake --install build\n")):
            with self.subTest(what):
                run = tempfile.mkdtemp(dir=self.folder)
                os.symlink(build, os.path.join(run, "build"))
                home, destination, record = (os.path.join(run, n) for n in ("home", "destination", "sudo-record"))
                os.mkdir(home)
                open(record, "w").close()
                env = dict(os.environ, PATH=path, HOME=home, DESTDIR=destination, SUDO_RECORD=record)
                done = subprocess.run([shutil.which("bash"), "-e", "-c", block], cwd=run, env=env,
                                      stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
                self.assertEqual(done.returncode, 0, done.stderr.decode("latin-1"))
                with open(record) as f:
                    self.assertEqual(f.read(), through_sudo)
                installed = [folder for folder, _, files in os.walk(destination)
                             if folder.endswith(os.sep + "bin") and "sdfout" in files]
                # One installation under the build's prefix, one under ~/.local.
                self.assertEqual(len(installed), 2, installed)
                self.assertIn(destination + os.path.join(home, ".local", "bin"), installed)

    def test_manual_pages_read_from_the_checkout_before_installing(self):
        text = read("README.md")
        for program_name in ("sdfout", "fldprg", "tagprg"):
            with self.subTest(program=program_name):
                command = f"`man -l man/{program_name}.1`"
                self.assertTrue(os.path.exists(os.path.join(e2e.SOURCE, "man", program_name + ".1")))
                self.assertIn(command, text)
                self.assertLess(text.index(command), text.index("\n## Installing\n"))


@e2e.not_on("windows", "the README's shell commands start the Linux programs by name")
class BatchUseTest(e2e.FolderTest):
    """The README's loop and parallel run over *.DBF, run as shown on copies of the example table."""

    @classmethod
    def setUpClass(cls):
        cls.loop, cls.parallel = shell_blocks(read("README.md"), "## Many tables at once")[:2]

    def run_block(self, block, tables, failing="", unopened=""):
        """Runs `block` in a folder of its own holding TABLE.DBF for each letter of `tables`; the output of
        each letter of `failing` cannot be created, and the input of each letter of `unopened` cannot be
        opened (a dangling link) while an old output of it is left from an earlier run. Gives the shell's
        status, the .asc files there afterwards, the log and the loop's own lines on stderr."""
        folder = tempfile.mkdtemp(dir=self.folder)
        for table in tables:
            shutil.copy(os.path.join(e2e.SOURCE, "examples", "parts.dbf"), os.path.join(folder, table + ".DBF"))
        for table in failing:
            os.mkdir(os.path.join(folder, table + ".asc"))  # failure 005
        for table in unopened:
            os.remove(os.path.join(folder, table + ".DBF"))
            os.symlink("gone.dbf", os.path.join(folder, table + ".DBF"))
            with open(os.path.join(folder, table + ".asc"), "wb") as f:
                f.write(b"an earlier run's output\r\n")
        done = self.run_in(folder, block)
        written = {}
        for name in sorted(os.listdir(folder)):
            if name.endswith(".asc") and os.path.isfile(os.path.join(folder, name)):
                with open(os.path.join(folder, name), "rb") as f:
                    written[name] = f.read()
        log = None
        if os.path.exists(os.path.join(folder, "sdfout.log")):
            with open(os.path.join(folder, "sdfout.log"), encoding="latin-1") as f:
                log = f.read()
        said = [line for line in done.stderr.decode("latin-1").split("\n") if re.match(r"\w+\.DBF: ", line)]
        return done.returncode, written, log, said

    @staticmethod
    def run_in(folder, block):
        """Runs `block` with bash in `folder`, sdfout on PATH, with no terminal and no stdin."""
        path = os.path.dirname(e2e.program("sdfout")) + os.pathsep + os.environ["PATH"]
        return subprocess.run(["bash", "-c", block], cwd=folder, env=dict(os.environ, PATH=path),
                              stdin=subprocess.DEVNULL, capture_output=True, start_new_session=True, timeout=120)

    def exported(self, tables):
        return {table + ".asc": e2e.expected_output("sdfout", "parts.asc") for table in tables}

    def test_loop_converts_each_table_and_stops_at_the_first_that_did_not_convert(self):
        # (tables, failing, unopened, tables exported, what the loop says)
        for tables, failing, unopened, exported, said in (
                ("AC", "", "", "AC", []),
                ("ABC", "B", "", "A", ["B.DBF: exit status 5"]),
                ("ABC", "", "B", "A", ["B.DBF: could not be opened"])):
            with self.subTest(tables=tables, failing=failing, unopened=unopened):
                status, written, _, loop_said = self.run_block(self.loop, tables, failing, unopened)
                self.assertEqual((status, written, loop_said), (0, self.exported(exported), said))

    def test_loop_in_a_folder_without_tables_starts_no_program(self):
        folder = tempfile.mkdtemp(dir=self.folder)
        done = self.run_in(folder, self.loop)
        self.assertEqual((done.returncode, done.stdout, done.stderr, os.listdir(folder)), (0, b"", b"", []))

    def test_parallel_run_logs_every_table_and_reports_a_failure(self):
        for tables, failing, want_status, exported in (("ABC", "", 0, "ABC"), ("AB", "B", 123, "A"), ("", "", 0, "")):
            with self.subTest(tables=tables, failing=failing):
                status, written, log, _ = self.run_block(self.parallel, tables, failing)
                self.assertEqual((status, written), (want_status, self.exported(exported)))
                for table in exported:
                    self.assertIn(f"\nA DBF compatible text file of type sdf has been written to {table}.ASC\n", log)
                if not tables:
                    self.assertEqual(log, "", "no program ran")


if __name__ == "__main__":
    e2e.main()

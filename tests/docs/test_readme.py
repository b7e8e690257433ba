"""The README: its two opening commands are the ones a user and CI run, what
it shows each program write is what the built program really writes, its
commands that need root work as root and through sudo, its batch examples
convert, log and stop as it says, and start nothing in a folder without tables,
its Linux parts use no other host's words, and its commands for the Windows
zips make them without GoogleTest or a test.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from support import examples  # noqa: E402
from support import process  # noqa: E402
from support import places  # noqa: E402
from support import programs  # noqa: E402
from support import runner  # noqa: E402
import doc_check  # noqa: E402

SET_UP = ('tools/install-deps.sh --build && cmake -S . -B build && cmake --build build -j"$(nproc)"'
          ' && (cd examples && ../build/sdfout/sdfout parts) && cat examples/parts.asc')
TEST = ('tools/install-deps.sh --test && cmake -S . -B build && cmake --build build -j"$(nproc)"'
        ' && ctest --test-dir build --output-on-failure -j"$(nproc)"')


def read(*parts):
    with open(os.path.join(places.SOURCE, *parts), encoding="utf-8") as f:
        return f.read()


def shell_blocks(text, heading):
    """The sh code blocks of the README's part under `heading`, up to the next heading (a line that begins
    with # outside a code block)."""
    lines = text.split("\n" + heading + "\n", 1)[1].split("\n")
    fenced = False
    for n, line in enumerate(lines):
        if line.startswith("```"):
            fenced = not fenced
        elif line.startswith("#") and not fenced:
            lines = lines[:n]
            break
    return re.findall(r"^```sh\n(.*?)\n```$", "\n".join(lines), re.S | re.M)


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
    linux = linux_parts(text)
    blocks = re.findall(r"^```[a-z]*\n(.*?)\n```$", linux, re.S | re.M)
    prose = re.sub(r"^```[a-z]*\n.*?\n```$", "", linux, flags=re.S | re.M)
    return blocks + re.findall(r"`([^`\n]+)`", prose)


def linux_parts(text):
    """The README without its parts for other hosts."""
    return "".join(part for part in re.split(r"^(?=## )", text, flags=re.M) if not re.match(r"## On (Windows|DOS)", part))


class HostWordsTest(unittest.TestCase):
    def test_linux_parts_use_no_other_hosts_words(self):
        self.assertEqual(doc_check.FOREIGN_WORDS["linux"].findall(linux_parts(read("README.md"))), [])


# Stands for sudo where sudo is installed, and for nothing in a root shell without it.
AS_ROOT = "$(command -v sudo) "


class RootCommandsTest(process.FolderTest):
    """Every command that needs root works as root without sudo and as a user who may use sudo."""

    def test_root_commands_go_through_sudo_only_where_there_is_one(self):
        bare = re.compile(r"(?<!\$\(command -v )\bsudo\b|(?<!\$\(command -v sudo\) )\bapt-get install\b")
        code = linux_code(read("README.md"))
        self.assertTrue(any(AS_ROOT + "cmake --install" in piece for piece in code))
        for piece in code:
            with self.subTest(code=piece):
                self.assertIsNone(bare.search(piece))

    @runner.not_on("windows", "the README's install commands are for the Linux build")
    def test_install_commands_install_with_and_without_sudo(self):
        block = shell_blocks(read("README.md"), "## Installing")[0]
        self.assertIn(AS_ROOT + "cmake --install build", block)
        build = os.path.dirname(os.path.dirname(programs.path("sdfout")))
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
                self.assertTrue(os.path.exists(os.path.join(places.SOURCE, "man", program_name + ".1")))
                self.assertIn(command, text)
                self.assertLess(text.index(command), text.index("\n## Installing\n"))


# The README's Windows zips want the cross compilers, and mandoc for the manual pages.
WINDOWS_ZIPS = runner.Group("windows_zips", runner.tools_need(["x86_64-w64-mingw32-g++-win32", "i686-w64-mingw32-g++-win32",
                                                         "mandoc"]))


@WINDOWS_ZIPS
@runner.not_on("windows", "the Linux build runs the README's commands that make the Windows zips")
class WindowsZipsTest(process.FolderTest):
    def test_zip_commands_build_the_zips_without_googletest_or_tests(self):
        """The README's commands, run as they stand in a copy of the sources: each build makes its .zip, and
        builds neither GoogleTest nor a test program."""
        [block] = shell_blocks(read("README.md"), "## On Windows")
        self.assertIn("-DBUILD_TESTING=OFF", block)
        source = self.path("source")
        # The checkout without its history and its build folders.
        shutil.copytree(places.SOURCE, source, ignore=lambda folder, names: [
            n for n in names if folder == places.SOURCE
            and (n == ".git" or os.path.exists(os.path.join(folder, n, "CMakeCache.txt")))])
        done = subprocess.run(["bash", "-e", "-c", block], cwd=source, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=600)
        self.assertEqual(done.returncode, 0, done.stderr.decode("latin-1"))
        version = os.environ["DBCONV_VERSION"]
        for build, kind in (("build-windows", "win64"), ("build-win32", "win32")):
            with self.subTest(kind):
                folder = os.path.join(source, build)
                self.assertTrue(os.path.isfile(os.path.join(folder, f"dbconv-{version}-{kind}.zip")))
                self.assertFalse(os.path.exists(os.path.join(folder, "googletest")))
                built = set()
                for _, folders, names in os.walk(folder):
                    folders[:] = [f for f in folders if f != "CMakeFiles"]  # CMake's own compiler checks
                    built.update(name for name in names if name.endswith(".exe"))
                self.assertEqual(sorted(built), ["fldprg.exe", "sdfout.exe", "tagprg.exe"])


@runner.not_on("windows", "the README's shell commands start the Linux programs by name")
class BatchUseTest(process.FolderTest):
    """The README's loop and its convert_all, run as shown on copies of the example table named as Linux
    tools write them, one as DOS names it and one in mixed case, and on broken tables that sort first:
    every other table converts, and the end names each broken one and fails."""

    # The tables of every run, as files: the case of the name and of the extension as each producer has it.
    TABLES = ["orders.dbf", "parts.dbf", "STAFF.DBF", "Stock.Dbf"]
    # A table whose output a folder holds (failure 005), and one that cannot be opened (a dangling link)
    # with an earlier run's output beside it.
    BROKEN = {"0broken.dbf": "failing", "1gone.dbf": "unopened"}

    @classmethod
    def setUpClass(cls):
        cls.loop, define, call = shell_blocks(read("README.md"), "## Many tables at once")[:3]
        cls.parallel = define + "\n" + call

    def run_block(self, block, broken=()):
        """Runs `block` in a folder of its own holding TABLES and the tables of `broken` (names of BROKEN).
        Gives the shell's status and stderr, the .asc files there afterwards, and the folder."""
        folder = tempfile.mkdtemp(dir=self.folder)
        for name in self.TABLES + [n for n in broken if self.BROKEN[n] == "failing"]:
            shutil.copy(os.path.join(places.SOURCE, "examples", "parts.dbf"), os.path.join(folder, name))
        for name in broken:
            base = name[:-len(".dbf")]
            if self.BROKEN[name] == "failing":
                os.mkdir(os.path.join(folder, base + ".asc"))
            else:
                os.symlink("gone.dbf", os.path.join(folder, name))
                with open(os.path.join(folder, base + ".asc"), "wb") as f:
                    f.write(b"an earlier run's output\r\n")
        done = self.run_in(folder, block)
        written = {}
        for name in sorted(os.listdir(folder)):
            if name.endswith(".asc") and os.path.isfile(os.path.join(folder, name)):
                with open(os.path.join(folder, name), "rb") as f:
                    written[name] = f.read()
        return done.returncode, done.stderr.decode("latin-1"), written, folder

    @staticmethod
    def run_in(folder, block):
        """Runs `block` with bash in `folder`, sdfout on PATH, with no terminal and no stdin."""
        path = os.path.dirname(programs.path("sdfout")) + os.pathsep + os.environ["PATH"]
        # rm's word on a folder in the C locale's words.
        return subprocess.run(["bash", "-c", block], cwd=folder, env=dict(os.environ, PATH=path, LC_ALL="C"),
                              stdin=subprocess.DEVNULL, capture_output=True, start_new_session=True, timeout=120)

    def exported(self):
        """Every table's export, named NAME.asc for NAME.dbf of any case."""
        return {name.rsplit(".", 1)[0] + ".asc": examples.expected_output("sdfout", "parts.asc") for name in self.TABLES}

    # The broken tables of each case, and what the loop says of each.
    CASES = [((), []), (("0broken.dbf",), ["0broken.dbf: exit status 5"]),
             (("0broken.dbf", "1gone.dbf"), ["0broken.dbf: exit status 5", "1gone.dbf: could not be opened"])]

    def test_loop_converts_past_a_broken_table_and_names_each_at_the_end(self):
        for broken, said in self.CASES:
            with self.subTest(broken=broken):
                status, stderr, written, _ = self.run_block(self.loop, broken)
                # The lines after the last program's: the loop's own.
                self.assertEqual((status, written, stderr.split("\n")[-len(said) - 1:-1] if said else []),
                                 (1 if said else 0, self.exported(), said))

    def test_convert_all_keeps_a_log_per_table_and_names_each_broken_one(self):
        for broken, _ in self.CASES:
            with self.subTest(broken=broken):
                status, stderr, written, folder = self.run_block(self.parallel, broken)
                said = ["not converted by sdfout (see NAME.sdfout.log):", *broken] if broken else []
                self.assertEqual((status, written, stderr.split("\n")[:-1]), (1 if broken else 0, self.exported(), said))
                logs = sorted(n for n in os.listdir(folder) if n.endswith(".log"))
                tables = self.TABLES + list(broken)
                self.assertEqual(logs, sorted(n.rsplit(".", 1)[0] + ".sdfout.log" for n in tables))
                for name in tables:
                    base = name.rsplit(".", 1)[0]
                    with open(os.path.join(folder, base + ".sdfout.log"), encoding="latin-1") as f:
                        log = f.read().split("\n")
                    # Each log holds its own run's lines alone: the banner and one last line, after rm's
                    # word on a folder that it would not remove.
                    if self.BROKEN.get(name) == "failing":
                        self.assertEqual(log.pop(0), f"rm: cannot remove '{base}.asc': Is a directory")
                    last = {"failing": "Runtime error 005 at 0000:", "unopened": f"{name} not found"}.get(
                        self.BROKEN.get(name), f"A DBF compatible text file of type sdf has been written to {base}.ASC")
                    self.assertEqual((log[0], len(log), log[-1]), (programs.CREDIT_LINE, 6, ""), name)
                    self.assertTrue(log[-2].startswith(last), (name, log))

    def test_a_folder_without_tables_starts_no_program(self):
        for block in (self.loop, self.parallel):
            with self.subTest(block=block.split("\n")[-1]):
                folder = tempfile.mkdtemp(dir=self.folder)
                done = self.run_in(folder, block)
                self.assertEqual((done.returncode, done.stdout, done.stderr, os.listdir(folder)), (0, b"", b"", []))


if __name__ == "__main__":
    runner.main()

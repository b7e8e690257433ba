"""The README and the pages of docs/: the README opens with the two commands
that a user and CI run; what the pages show each program write is what the
built program really writes; every link between the pages leads to a page
and a heading that are there; each page speaks of its host alone; the
commands that need root work as root and through sudo; and every command a
test can run is run as it stands: the console examples, the commands for
many tables (here and in test_batch.py), a run of tagprg beside another
program's .idx, the install, the .deb and the Windows and DOS zips, each
block of commands being either run or said not to be, and why.
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

from support import examples, places, process, programs, runner, texts

SET_UP = ('tools/install-deps.sh --build && cmake -S . -B build && cmake --build build -j"$(nproc)"'
          ' && (cd examples && ../build/sdfout/sdfout parts) && cat examples/parts.asc')
TEST = ('tools/install-deps.sh --test && cmake -S . -B build && cmake --build build -j"$(nproc)"'
        ' && ctest --test-dir build --output-on-failure -j"$(nproc)"')


def read(*parts):
    with open(os.path.join(places.SOURCE, *parts), encoding="utf-8") as f:
        return f.read()


def shell_blocks(path, heading):
    """The sh code blocks of the page `path` under `heading`, up to the next heading of its level."""
    return re.findall(r"^```sh\n(.*?)\n```$", texts.document_section(path, heading), re.S | re.M)


def linux_pages():
    return [path for path in texts.documents() if texts.DOCUMENT_HOSTS.get(path, "linux") == "linux"]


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
        for program_name, console, output in texts.example_runs():
            for what, block in (("banner", console[:4]), ("completion line", console[-1:]),
                                ("example output", output)):
                with self.subTest(program=program_name, block=what):
                    self.assertTrue(texts.contains_block(self.lines, block), "\n".join(block))

    def test_host_readmes_hold_the_sdf_load_commands(self):
        block = [". " + command for command in texts.sdf_load_commands()]
        for path in (("dos", "README.TXT"), ("windows", "README.txt")):
            with self.subTest(path[0]):
                self.assertTrue(texts.contains_block(read(*path).split("\n"), block), "\n".join(block))

    def test_names_the_zips_that_the_builds_make(self):
        version = os.environ["DBCONV_VERSION"]
        for page, name in (("docs/windows.md", f"dbconv-{version}-win32.zip"),
                           ("docs/windows.md", f"dbconv-{version}-win64.zip"),
                           ("docs/dos.md", os.environ["DBCONV_DOS_ZIP_NAME"])):
            with self.subTest(name):
                self.assertIn("`" + name + "`", texts.read_document(page))

    def test_shows_the_real_crafted_lines(self):
        text = texts.read_document("docs/programs.md")
        for program_name, lines in texts.crafted_lines():
            for line in lines:
                with self.subTest(program=program_name, line=line):
                    self.assertIn("`" + line + "`", text)
        for program_name, line in texts.crafted_words():
            with self.subTest(program=program_name, line=line):
                self.assertIn("`" + line + "`", text)


def heading_anchors(text):
    """The anchors of the headings of a page as GitHub makes them: the heading in lower case, without what is
    neither a letter, a digit, _, - nor a blank, each blank a -; a heading met again gets -1, -2 and on."""
    anchors = []
    for heading in re.findall(r"^#+ (.*)$", re.sub(r"^```.*?^```$", "", text, flags=re.S | re.M), flags=re.M):
        anchor = re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")
        seen = sum(1 for a in anchors if re.fullmatch(re.escape(anchor) + r"(-\d+)?", a))
        anchors.append(anchor + (f"-{seen}" if seen else ""))
    return anchors


def link_faults(pages):
    """The links of `pages` ({path: text}) that lead nowhere: to a file that is not one of the pages, or to
    a heading its page does not have. Code (blocks and spans) holds no links; an address with a scheme
    (https:) leads outside and is not followed."""
    faults = []
    for path, text in pages.items():
        prose = re.sub(r"`[^`\n]*`", "", re.sub(r"^```.*?^```$", "", text, flags=re.S | re.M))
        for target in re.findall(r"\[[^\]]*\]\(([^)\s]*)\)", prose):
            if re.match(r"[a-z]+:", target):
                continue
            file, _, anchor = target.partition("#")
            page = os.path.normpath(os.path.join(os.path.dirname(path), file)) if file else path
            if page not in pages:
                faults.append(f"{path}: {target}: no such page")
            elif anchor and anchor not in heading_anchors(pages[page]):
                faults.append(f"{path}: {target}: {page} has no such heading")
    return faults


# The words that each host's own page must use where it speaks of the host.
HOST_WORDS = {"docs/linux.md": ["terminal", "/dev/tty", "ENOENT", "setsid", "umask"],
              "docs/windows.md": ["console window", "%ERRORLEVEL%", "ERROR_FILE_EXISTS", "double quotes", "mklink"],
              "docs/dos.md": ["BIOS", "COMMAND.COM", "8.3", "DOSBox", "IF EXIST", "README.TXT"]}


class PagesTest(unittest.TestCase):
    """The README and the pages of docs/, which are installed together in share/doc/dbconv."""

    @classmethod
    def setUpClass(cls):
        cls.pages = {path: texts.read_document(path) for path in texts.documents()}

    def test_links_lead_to_pages_and_headings_that_are_there(self):
        self.assertEqual(link_faults(self.pages), [])
        # The README reaches every page.
        self.assertEqual(sorted(p for p in self.pages if p != "README.md" and f"]({p})" not in self.pages["README.md"]),
                         [])

    def test_links_to_a_missing_page_or_heading_are_found(self):
        pages = {"README.md": "[a](docs/a.md) [b](docs/b.md#top) [c](docs/a.md#gone) [d](#use) [e](docs/gone.md)"
                              " `[f](docs/gone.md)` [g](https://example.invalid/gone.md)\n\n## Use\n",
                 "docs/a.md": "# A page\n\n## The `.idx`: top\n\n```\n# not a heading\n```\n[h](../README.md#use)\n",
                 "docs/b.md": "# B\n\n## Top\n\n## Top\n\n[i](b.md#top-1) [j](a.md#the-idx-top) [k](a.md#not-a-heading)"}
        self.assertEqual(link_faults(pages), ["README.md: docs/a.md#gone: docs/a.md has no such heading",
                                              "README.md: docs/gone.md: no such page",
                                              "docs/b.md: a.md#not-a-heading: docs/a.md has no such heading"])

    def test_each_page_speaks_of_its_host_alone(self):
        for path, text in self.pages.items():
            host = texts.DOCUMENT_HOSTS.get(path, "linux")
            with self.subTest(page=path, host=host):
                self.assertEqual(texts.FOREIGN_WORDS[host].findall(text), [])
                self.assertEqual([w for w in HOST_WORDS.get(path, []) if w not in text], [])


def linux_code(text):
    """The code of a page: each fenced block and each inline span."""
    blocks = re.findall(r"^```[a-z]*\n(.*?)\n```$", text, re.S | re.M)
    prose = re.sub(r"^```[a-z]*\n.*?\n```$", "", text, flags=re.S | re.M)
    return blocks + re.findall(r"`([^`\n]+)`", prose)


# Stands for sudo where sudo is installed, and for nothing in a root shell without it.
AS_ROOT = "$(command -v sudo) "


class RootCommandsTest(process.FolderTest):
    """Every command that needs root works as root without sudo and as a user who may use sudo."""

    def test_root_commands_go_through_sudo_only_where_there_is_one(self):
        bare = re.compile(r"(?<!\$\(command -v )\bsudo\b|(?<!\$\(command -v sudo\) )\bapt-get install\b")
        code = [piece for path in linux_pages() for piece in linux_code(texts.read_document(path))]
        self.assertTrue(any(AS_ROOT + "cmake --install" in piece for piece in code))
        for piece in code:
            with self.subTest(code=piece):
                self.assertIsNone(bare.search(piece))

    @runner.not_on("windows", "the install commands are for the Linux build")
    def test_install_commands_install_with_and_without_sudo(self):
        block = shell_blocks("docs/building.md", "## Installing")[0]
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
        """The README, which a user reads before anything is installed, says how to read the pages."""
        text = read("README.md")
        for program_name in (program.name for program in programs.PROGRAMS):
            with self.subTest(program=program_name):
                command = f"`man -l man/{program_name}.1`"
                self.assertTrue(os.path.exists(os.path.join(places.SOURCE, "man", program_name + ".1")))
                self.assertIn(command, text)


def checkout_copy(folder):
    """A copy of the checkout in `folder`, without its history and its build folders, as a user has it."""
    shutil.copytree(places.SOURCE, folder, ignore=lambda at, names: [
        n for n in names if at == places.SOURCE and (n == ".git" or os.path.exists(os.path.join(at, n, "CMakeCache.txt")))])


def run_block(block, cwd, env=None):
    done = subprocess.run(["bash", "-e", "-c", block], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=600)
    return done


# The README's Windows zips want the cross compilers, and mandoc for the manual pages.
WINDOWS_ZIPS = runner.Group("windows_zips", runner.tools_need(["x86_64-w64-mingw32-g++-win32", "i686-w64-mingw32-g++-win32",
                                                         "mandoc"]))


@WINDOWS_ZIPS
@runner.not_on("windows", "the Linux build runs the commands that make the Windows zips")
class WindowsZipsTest(process.FolderTest):
    def test_zip_commands_build_the_zips_without_googletest_or_tests(self):
        """The commands, run as they stand in a copy of the sources: each build makes its .zip, and builds
        neither GoogleTest nor a test program."""
        [block] = shell_blocks("docs/building.md", "## The Windows zips")
        self.assertIn("-DBUILD_TESTING=OFF", block)
        source = self.path("source")
        checkout_copy(source)
        done = run_block(block, source)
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


# The DOS build wants clang and lld, the i686 cross compiler's headers (cmake/toolchains/dos-com.cmake), and groff
# for the pages of its zip.
DOS_HEADERS = "/usr/i686-linux-gnu/include/c++/12"
DOS_ZIP = runner.Group("dos_zip", runner.tools_need(["clang++-14", "ld.lld", "groff"]), runner.Need(
    lambda: None if os.path.isdir(DOS_HEADERS) else f"{DOS_HEADERS} is missing (tools/install-deps.sh --test installs it)"))


@DOS_ZIP
@runner.not_on("windows", "the Linux build runs the commands that make the DOS programs")
class DosZipTest(process.FolderTest):
    def test_dos_commands_build_the_programs_and_the_zip(self):
        """The commands, run as they stand in a copy of the sources: the three .COM programs at the top of
        the build folder, and the zip beside them with its one folder."""
        [block] = shell_blocks("docs/building.md", "## The DOS programs")
        source = self.path("source")
        checkout_copy(source)
        done = run_block(block, source)
        self.assertEqual(done.returncode, 0, done.stderr.decode("latin-1"))
        folder = os.path.join(source, "build-dos")
        zip_name = os.environ["DBCONV_DOS_ZIP_NAME"]
        self.assertEqual(sorted(n for n in os.listdir(folder) if n.endswith((".COM", ".ZIP"))),
                         sorted(["FLDPRG.COM", "SDFOUT.COM", "TAGPRG.COM", zip_name]))
        with zipfile.ZipFile(os.path.join(folder, zip_name)) as archive:
            self.assertIn("DBCONV/SDFOUT.COM", archive.namelist())


# cpack makes the .deb: dpkg-shlibdeps and file find its library dependencies.
DEB_COMMAND = runner.Group("deb_command", runner.tools_need(["cpack", "dpkg-deb", "dpkg-shlibdeps", "file", "dpkg"]))


@DEB_COMMAND
@runner.not_on("windows", "the .deb is the Linux build's")
class DebCommandTest(process.FolderTest):
    def test_deb_command_makes_the_package_that_it_installs(self):
        """The command, run as it stands beside this build, with sudo and apt-get standing in for the real
        ones: cpack makes the .deb in the build folder, and apt-get is given that file, through sudo."""
        [block] = shell_blocks("docs/building.md", "## The Debian package")
        build = os.path.dirname(os.path.dirname(programs.path("sdfout")))
        run = self.path("run")
        os.mkdir(run)
        os.symlink(build, os.path.join(run, "build"))
        tools = self.path("tools")
        os.mkdir(tools)
        record = self.path("record")
        for name in ("sudo", "apt-get"):
            with open(os.path.join(tools, name), "w") as f:
                f.write(f'#!/bin/sh\necho "{name} $*" >>"$RECORD"\n' + ('exec "$@"\n' if name == "sudo" else ""))
            os.chmod(os.path.join(tools, name), 0o755)
        env = dict(os.environ, PATH=tools + os.pathsep + os.environ["PATH"], RECORD=record)
        done = run_block(block, run, env)
        self.assertEqual(done.returncode, 0, done.stderr.decode("latin-1"))
        architecture = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True).stdout.strip()
        deb = f"./build/dbconv_{os.environ['DBCONV_VERSION']}_{architecture}.deb"
        with open(record) as f:
            self.assertEqual(f.read(), f"sudo apt-get install {deb}\napt-get install {deb}\n")
        version = subprocess.run(["dpkg-deb", "-f", os.path.join(run, deb), "Version"], capture_output=True, text=True)
        self.assertEqual(version.stdout.strip(), os.environ["DBCONV_VERSION"], version.stderr)


@runner.not_on("windows", "the pages' shell commands start the Linux programs by name")
class IdxOfOtherProgramsTest(process.FolderTest):
    """The dBASE guide's warning: tagprg replaces another program's NAME.idx without a word, and its command
    for a folder of its own keeps that index."""

    # A FoxPro single index's first bytes: the root node's place, the free list, the end of the file.
    OTHER = b"\x00\x04\x00\x00\xff\xff\xff\xff\x00\x0a\x00\x00" + b"\x00" * 500

    def test_an_index_of_another_program_is_replaced_unless_tagprg_runs_apart(self):
        [block] = shell_blocks("docs/dbase.md", "## The `.idx` of other programs")
        path = os.path.dirname(programs.path("tagprg")) + os.pathsep + os.environ["PATH"]
        script = examples.expected_output("tagprg", "parts.idx")
        for what, command, left, made in (("in place", "tagprg parts", script, "parts.idx"),
                                          ("in a folder of its own", block, self.OTHER, "tags/parts.idx")):
            with self.subTest(what):
                folder = tempfile.mkdtemp(dir=self.folder)
                shutil.copy(os.path.join(places.SOURCE, "examples", "parts.mdx"), folder)
                with open(os.path.join(folder, "parts.idx"), "wb") as f:
                    f.write(self.OTHER)
                done = run_block(command, folder, dict(os.environ, PATH=path))
                # Nothing is said of the index that was there: the run's output is the script alone.
                self.assertEqual((done.returncode, done.stdout), (0, b""), done.stderr)
                self.assertEqual(done.stderr.decode("latin-1").split("\n")[-2],
                                 "A dBASE Program file (type .PRG) has been written to parts.idx")
                self.assertEqual((self.read(os.path.join(folder, "parts.idx")),
                                  self.read(os.path.join(folder, made))), (left, script))


# The folder that each page's console examples start in: what it holds, made by a function of the folder.
def _examples_folder(folder):
    shutil.copytree(os.path.join(places.SOURCE, "examples"), os.path.join(folder, "examples"),
                    ignore=lambda at, names: [n for n in names if not re.search(r"\.(dbf|dbt|mdx)$", n)])


def _orders_folder(folder):
    for source, name in (("parts.dbf", "ORDERS.DBF"), ("parts.mdx", "ORDERS.MDX")):
        shutil.copy(os.path.join(places.SOURCE, "examples", source), os.path.join(folder, name))


CONSOLE_FOLDERS = {"README.md": _examples_folder, "docs/linux.md": _orders_folder}
# The line bash shows before each command's output, numbered.
MARK = "=== command "


def console_commands(text):
    """The commands of the console blocks of a page, in order, each with the lines shown after it."""
    commands = []
    for block in re.findall(r"^```console\n(.*?)\n```$", text, re.S | re.M):
        for line in block.split("\n"):
            if line.startswith("$ "):
                commands.append((line[2:], []))
            else:
                assert commands, "a console block begins with a command"
                commands[-1][1].append(line)
    return commands


@runner.not_on("windows", "the pages' console examples start the Linux programs by name")
class ConsoleExamplesTest(process.FolderTest):
    """Each page's console examples, run by bash one after another in a folder of their own, with the
    programs on PATH and no terminal: each command writes on stdout just the lines shown after it (XXXX for
    any four hexadecimal digits, ls as it lists in columns on a terminal)."""

    def test_console_examples_show_what_the_commands_write(self):
        path = os.pathsep.join(os.path.dirname(program.path) for program in programs.PROGRAMS)
        for page in linux_pages():
            commands = console_commands(texts.read_document(page))
            if not commands:
                continue
            with self.subTest(page=page):
                self.assertIn(page, CONSOLE_FOLDERS, "a folder for its console examples to start in")
                folder = tempfile.mkdtemp(dir=self.folder)
                CONSOLE_FOLDERS[page](folder)
                script = "ls() { command ls -C -T 0 \"$@\"; }\n" + "".join(
                    f"echo '{MARK}{n}'\n{command}\n" for n, (command, _) in enumerate(commands))
                done = subprocess.run(["bash", "-c", script], cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                                      env=dict(os.environ, PATH=path + os.pathsep + os.environ["PATH"], LC_ALL="C",
                                               COLUMNS="80"), start_new_session=True, timeout=120)
                shown = done.stdout.decode("latin-1")
                # CR LF, the outputs' line end, shows as a line end.
                self.assertNotIn("\r", shown.replace("\r\n", "\n"))
                written = re.split(f"^{MARK}\\d+\n", shown.replace("\r\n", "\n"), flags=re.M)[1:]
                self.assertEqual(len(written), len(commands), done.stderr.decode("latin-1"))
                for (command, lines), output in zip(commands, written):
                    with self.subTest(command=command):
                        got = output.split("\n")[:-1]
                        self.assertEqual(len(got), len(lines), output)
                        for want, line in zip(lines, got):
                            self.assertRegex(line, "^" + re.escape(want).replace("XXXX", "[0-9A-F]{4}") + "$")


# Every block of commands of the pages, by page and the heading it stands under, with how many there are
# and what runs them as they stand, or why nothing does. The console blocks are ConsoleExamplesTest's.
COMMAND_BLOCKS = {
    ("README.md", "# dbconv — converters for dBASE IV files"):
        (2, "CI (.ci/run) runs the second; ../shared/tools/try-readme-on-bare-debian both, on a bare Debian"),
    ("docs/building.md", "## Other processors"):
        (1, "not run: a cross build with its tests under qemu-user takes minutes; .ci/after.d/50-cross.sh makes it"),
    ("docs/building.md", "## Installing"): (1, "RootCommandsTest"),
    ("docs/building.md", "## The Debian package"): (1, "DebCommandTest"),
    ("docs/building.md", "## The Windows zips"): (1, "WindowsZipsTest"),
    ("docs/building.md", "## The DOS programs"): (1, "DosZipTest"),
    ("docs/dbase.md", "## The `.idx` of other programs"): (1, "IdxOfOtherProgramsTest"),
    ("docs/many-tables.md", "# Many tables at once"): (3, "BatchUseTest, and test_batch.py on a terminal"),
    ("docs/performance.md", "## On Linux"):
        (1, "not run: the benchmark takes minutes; .ci/after.d/20-bench-smoke.sh runs its --smoke"),
    ("docs/performance.md", "## On DOS"):
        (1, "not run: it needs the DOS build and FreeDOS; .ci/after.d/65-freedos.sh runs its --smoke"),
    ("docs/testing.md", "## Fuzzing"):
        (1, "not run: it builds the fuzzers and fuzzes for ten minutes; .ci/after.d/30-fuzz.sh runs fuzz/run.sh"),
    ("docs/windows.md", "# On Windows"): (1, "the Windows build's windows_zip, under wine, where the .zip unzips"),
}


def command_blocks(path):
    """The blocks of commands (sh, bat) of a page, as {(page, the heading above them): how many}."""
    found, heading, fenced = {}, None, None
    for line in texts.read_document(path).split("\n"):
        if line.startswith("```"):
            fenced = None if fenced is not None else line[3:]
            if fenced in ("sh", "bat"):
                found[path, heading] = found.get((path, heading), 0) + 1
        elif fenced is None and re.match(r"#+ ", line):
            heading = line
    return found


class CommandBlocksTest(unittest.TestCase):
    def test_every_block_of_commands_is_run_or_said_not_to_be(self):
        found = {}
        for path in texts.documents():
            found.update(command_blocks(path))
        self.assertEqual(found, {place: count for place, (count, _) in COMMAND_BLOCKS.items()})


@runner.not_on("windows", "the pages' shell commands start the Linux programs by name")
class BatchUseTest(process.FolderTest):
    """The loop and convert_all of docs/many-tables.md, run as shown on copies of the example table named
    as Linux tools write them, one as DOS names it and one in mixed case, and on broken tables that sort
    first: every other table converts, and the end names each broken one and fails."""

    # The tables of every run, as files: the case of the name and of the extension as each producer has it.
    TABLES = ["orders.dbf", "parts.dbf", "STAFF.DBF", "Stock.Dbf"]
    # A table whose output a folder holds (failure 005), and one that cannot be opened (a dangling link)
    # with an earlier run's output beside it.
    BROKEN = {"0broken.dbf": "failing", "1gone.dbf": "unopened"}

    @classmethod
    def setUpClass(cls):
        cls.loop, define, call = shell_blocks("docs/many-tables.md", "# Many tables at once")[:3]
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

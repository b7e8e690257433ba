"""The manual pages: groff and man-db format them without a single warning,
what they show of a program (its screen, its example output, the odd lines it
writes on purpose) is what the built program really writes, each host's page
speaks of that host alone, the Linux and the DOS pages (-rdos=1, the text of
the DOS .zip) fit an 80-column screen, and the Windows pages' HTML (-rwindows=1,
made by cmake/scripts/render-html.cmake) holds every example block as the text page
shows it.
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from support import examples, places, runner, texts

TOOLS = ("groff", "man", "mandoc")
SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OUTPUT FORMAT", "FINDING THE INPUT", "SCREEN", "EXIT STATUS",
            "DIAGNOSTICS", "FILES", "EXAMPLES", "USING THE OUTPUT IN DBASE", "SEE ALSO", "AUTHORS"]
# Where the examples install: under /usr/local by cmake --install's default prefix, under /usr from the .deb.
EXAMPLE_FOLDERS = ["/usr/local/share/doc/dbconv/examples", "/usr/share/doc/dbconv/examples"]
PLAIN = texts.PLAIN
page_path = texts.page_path
formatted = texts.formatted_page

# What each host's page says where it speaks of the host.
HOST_WORDS = {"linux": ["terminal", "/dev/tty", "ENOENT", "setsid"],
              "windows": ["console window", "%ERRORLEVEL%", "ERROR_ACCESS_DENIED"],
              "dos": ["ERRORLEVEL", "8.3", "BIOS", "DOSBox", "critical error", "IF NOT EXIST", "DOS error 5",
                      "CONFIG.SYS"]}
# The widest line of a Linux page that man shows on an 80-column terminal.
LINUX_PAGE_WIDTH = 80


class ManPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.runs = texts.example_runs()

    def test_formatters_give_no_warning(self):
        for program_name, _, _ in self.runs:
            # The Windows page (-rwindows=1) is the HTML of the Windows .zip, the DOS page (-rdos=1) its text.
            for command in (["groff", "-ww", "-mandoc", "-z", page_path(program_name)],
                            ["groff", "-ww", "-mandoc", "-z", "-rwindows=1", page_path(program_name)],
                            ["groff", "-ww", "-mandoc", "-z", "-rdos=1", page_path(program_name)],
                            ["man", "--warnings", "-l", page_path(program_name)]):
                with self.subTest(command=command[0], page=program_name):
                    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=PLAIN)
                    self.assertEqual((done.returncode, done.stderr.decode(errors="replace")), (0, ""))

    def test_sections_and_version(self):
        for program_name, _, _ in self.runs:
            with self.subTest(page=program_name):
                headings = [line for line in formatted(program_name) if re.fullmatch(r"[A-Z][A-Z ]+", line)]
                self.assertEqual([h for h in headings if h in SECTIONS], SECTIONS)
                with open(page_path(program_name), encoding="ascii") as f:
                    title = next(line for line in f if line.startswith(".TH "))
                self.assertIn(f'"dbconv {os.environ["DBCONV_VERSION"]}"', title)

    def test_screen_and_example_are_the_real_ones(self):
        for program_name, console, output in self.runs:
            for register in texts.REGISTERS.values():
                page = formatted(program_name, register)
                for what, block in (("banner", console[:4]), ("completion line", console[-1:]),
                                    ("example output", output)):
                    with self.subTest(page=program_name, register=register, block=what):
                        self.assertTrue(texts.contains_block(page, block), "\n".join(block))

    def test_each_hosts_page_speaks_of_that_host_alone(self):
        for program_name, _, _ in self.runs:
            for host, register in texts.REGISTERS.items():
                with self.subTest(page=program_name, host=host):
                    text = "\n".join(formatted(program_name, register))
                    self.assertEqual(texts.FOREIGN_WORDS[host].findall(text), [])
                    self.assertEqual([w for w in HOST_WORDS[host] if w not in text], [])

    def test_pages_fit_an_80_column_screen(self):
        """man's page at MANWIDTH=80 on Linux, the DOS page as DOS's TYPE shows it."""
        for program_name, _, _ in self.runs:
            with self.subTest(page=program_name, host="linux"):
                shown = subprocess.run(["man", "-l", page_path(program_name)], stdout=subprocess.PIPE, env=PLAIN,
                                       check=True).stdout.decode("utf-8")
                self.assertEqual([line for line in shown.split("\n") if len(line) > LINUX_PAGE_WIDTH], [])
            with self.subTest(page=program_name, host="dos"):
                text = "\n".join(formatted(program_name, texts.REGISTERS["dos"]))
                self.assertEqual(texts.dos_text_faults(text.replace("\n", "\r\n").encode("ascii")), [])

    def test_windows_html_keeps_every_example_block(self):
        """The HTML of the Windows .zip, made as its build makes it, holds each example block of the Windows
        page as <pre>, line for line as the text page shows it: the columns of the output stand."""
        for program_name, _, _ in self.runs:
            with self.subTest(page=program_name), tempfile.TemporaryDirectory() as folder:
                html = os.path.join(folder, program_name + ".html")
                subprocess.run([os.environ["DBCONV_CMAKE"], "-DMANDOC=" + shutil.which("mandoc"),
                                "-DPAGE=" + page_path(program_name), "-DHTML=" + html,
                                "-P", os.path.join(places.SOURCE, "cmake", "scripts", "render-html.cmake")],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
                with open(html, encoding="utf-8") as f:
                    shown = texts.html_example_blocks(f.read())
                self.assertEqual(shown, texts.example_blocks(program_name, texts.REGISTERS["windows"]))

    def test_examples_copy_installed_files_from_both_install_paths(self):
        for program_name, _, _ in self.runs:
            with self.subTest(page=program_name):
                page = [line.strip() for line in formatted(program_name)]
                folders = [line.split("=", 1)[1].split()[0] for line in page if line.startswith("examples=")]
                self.assertEqual(folders, EXAMPLE_FOLDERS)
                copied = [line.split()[1] for line in page if line.startswith("cp $examples/")]
                self.assertTrue(copied)
                for path in copied:
                    self.assertIn(path[len("$examples/"):], examples.EXAMPLES)

    def test_crafted_lines_are_the_real_ones(self):
        """Whole on the Windows page, whose HTML does not wrap; on the others a long line may go on in a
        second row."""
        for program_name, lines in texts.crafted_lines():
            for host, register in texts.REGISTERS.items():
                page = formatted(program_name, register)
                for line in lines:
                    with self.subTest(page=program_name, host=host, line=line):
                        if host == "windows":
                            self.assertTrue(texts.contains_block(page, [line]))
                        else:
                            self.assertTrue(texts.contains_line(page, line))
        for program_name, line in texts.crafted_words():
            for host, register in texts.REGISTERS.items():
                with self.subTest(page=program_name, host=host, line=line):
                    self.assertTrue(texts.contains_line(formatted(program_name, register), line))

    def test_sdf_load_commands_are_the_readmes(self):
        commands = texts.sdf_load_commands()
        for windows in (False, True):
            with self.subTest(windows=windows):
                self.assertTrue(texts.contains_block(formatted("sdfout", ("-rwindows=1",) if windows else ()), commands),
                                "\n".join(commands))


if __name__ == "__main__":
    runner.main(TOOLS)

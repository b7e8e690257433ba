"""The manual pages: groff and man-db format them without a single warning,
what they show of a program (its screen, its example output, the odd lines it
writes on purpose) is what the built program really writes, and the DOS pages
(-rdos=1, the text of the DOS .zip) speak DOS and fit an 80-column screen.
"""

import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import e2e_support as e2e  # noqa: E402
import doc_check  # noqa: E402
import make_examples  # noqa: E402

TOOLS = ("groff", "man")
PAGES = os.path.join(e2e.SOURCE, "man")
SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OUTPUT FORMAT", "FINDING THE INPUT", "SCREEN", "EXIT STATUS",
            "DIAGNOSTICS", "FILES", "EXAMPLES", "USING THE OUTPUT IN DBASE", "SEE ALSO", "AUTHORS"]
# Where the examples install: under /usr/local by cmake --install's default prefix, under /usr from the .deb.
EXAMPLE_FOLDERS = ["/usr/local/share/doc/dbconv/examples", "/usr/share/doc/dbconv/examples"]
PLAIN = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80", MANPAGER="cat", PAGER="cat")

def page_path(program_name):
    return os.path.join(PAGES, program_name + ".1")


# What a DOS page says where it speaks of the host, as none of the others does.
DOS_WORDS = ["ERRORLEVEL", "8.3", "BIOS", "DOSBox", "critical error", "IF NOT EXIST", "DOS error 5", "CONFIG.SYS"]


def formatted(program_name, register=()):
    """The page as plain ASCII text, with no bold, underline or overstrike; `register` sets a register
    such as ("-rdos=1",)."""
    done = subprocess.run(["groff", "-mandoc", "-Tascii", "-P-cbou", *register, page_path(program_name)],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=PLAIN, check=True)
    return done.stdout.decode("ascii").split("\n")


class ManPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.runs = doc_check.example_runs()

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
            for register in ((), ("-rdos=1",)):
                page = formatted(program_name, register)
                for what, block in (("banner", console[:4]), ("completion line", console[-1:]),
                                    ("example output", output)):
                    with self.subTest(page=program_name, register=register, block=what):
                        self.assertTrue(doc_check.contains_block(page, block), "\n".join(block))

    def test_dos_pages_speak_dos_on_an_80_column_screen(self):
        for program_name, _, _ in self.runs:
            with self.subTest(page=program_name):
                text = "\n".join(formatted(program_name, ("-rdos=1",)))
                self.assertEqual(doc_check.LINUX_ONLY.findall(text), [])
                self.assertEqual(doc_check.WINDOWS_ONLY.findall(text), [])
                self.assertEqual([w for w in DOS_WORDS if w not in text], [])
                self.assertEqual(doc_check.dos_text_faults(text.replace("\n", "\r\n").encode("ascii")), [])

    def test_examples_copy_installed_files_from_both_install_paths(self):
        for program_name, _, _ in self.runs:
            with self.subTest(page=program_name):
                page = [line.strip() for line in formatted(program_name)]
                folders = [line.split("=", 1)[1].split()[0] for line in page if line.startswith("examples=")]
                self.assertEqual(folders, EXAMPLE_FOLDERS)
                copied = [line.split()[1] for line in page if line.startswith("cp $examples/")]
                self.assertTrue(copied)
                for path in copied:
                    self.assertIn(path[len("$examples/"):], make_examples.EXAMPLES)

    def test_crafted_lines_are_the_real_ones(self):
        for program_name, lines in doc_check.crafted_lines():
            page = formatted(program_name)
            for line in lines:
                with self.subTest(page=program_name, line=line):
                    self.assertTrue(doc_check.contains_block(page, [line]))
        for program_name, line in doc_check.crafted_words():
            with self.subTest(page=program_name, line=line):
                self.assertTrue(doc_check.contains_block(formatted(program_name), [line]))

    def test_sdf_load_commands_are_the_readmes(self):
        commands = doc_check.sdf_load_commands()
        for windows in (False, True):
            with self.subTest(windows=windows):
                self.assertTrue(doc_check.contains_block(formatted("sdfout", ("-rwindows=1",) if windows else ()), commands),
                                "\n".join(commands))


if __name__ == "__main__":
    e2e.main(TOOLS)

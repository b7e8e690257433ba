"""The README: its two opening commands are the ones a user and CI run, and
what it shows each program write is what the built program really writes.
"""

import os
import re
import sys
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


if __name__ == "__main__":
    e2e.main()

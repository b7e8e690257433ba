"""Old outputs that Windows itself made: an output name that `mklink /H` made a
hard link to another file is replaced by a new file with the conversion, and
that file keeps its bytes; one that is the input itself stops with 005 before
either changes. (NUL as the output is test_devices' case.)
"""

import os
import subprocess

from support import examples, process, programs, runner, wine

OTHER = b"another file\r\n" * 100
CASES = {"sdfout": ("parts.dbf", examples.parts, "parts.asc"),
         "fldprg": ("staff.dbf", examples.staff, "staff.dbs"),
         "tagprg": ("parts.mdx", examples.parts_index, "parts.idx")}


class OutputNameTest(process.FolderTest):
    def setUp(self):
        if not programs.windows_build():
            self.skipTest("mklink is Windows' own")
        super().setUp()

    def mklink(self, link, target):
        """`link` made a hard link to `target` by Windows' own cmd."""
        done = subprocess.run(wine.cmd("mklink", "/H", link, target), cwd=self.folder,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertTrue(os.path.samefile(self.path(link), self.path(target)))

    def test_hard_links_made_by_mklink(self):
        for program, (name, make, output) in CASES.items():
            base = os.path.splitext(name)[0]
            expected = examples.expected_output(program, output)
            for target in ("other.txt", name):
                with self.subTest(program, link_to=target):
                    for left in os.listdir(self.folder):
                        os.remove(self.path(left))
                    self.write(name, make())
                    self.write("other.txt", OTHER)
                    self.mklink(output, target)
                    result = process.run(programs.path(program), [base], self.folder)
                    self.assertEqual(self.read(name), make(), "the input changed")
                    if target == name:
                        self.assertEqual(result.status, 5, result.stdout)
                        self.assertTrue(os.path.samefile(self.path(output), self.path(name)))
                    else:
                        self.assertEqual((result.status, result.stdout), (0, b""))
                        self.assertEqual(self.read(output), expected)
                        self.assertEqual(self.read("other.txt"), OTHER)


if __name__ == "__main__":
    runner.main()

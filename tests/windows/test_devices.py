"""DOS device names on Windows: NUL.dbf, NUL.mdx and NUL.asc are the NUL
device whatever the extension, as on DOS, so `sdfout NUL` reads an empty
table from it and writes its lines into it: a completed run that leaves no
file behind. On Linux NUL is an ordinary name, and not found.
"""

import os

from support import process, programs, runner


class DeviceTest(process.FolderTest):
    def setUp(self):
        if not programs.windows_build():
            self.skipTest("device names are Windows' own")
        super().setUp()

    def test_nul_passes_straight_through(self):
        for program in programs.PROGRAMS:
            with self.subTest(program.name):
                result = process.run(program.path, ["NUL"], self.folder)
                self.assertEqual((result.status, result.stdout, result.lines[-1:]), (0, b"", [program.completion("NUL")]))
                self.assertEqual(os.listdir(self.folder), [])


if __name__ == "__main__":
    runner.main()

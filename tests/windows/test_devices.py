"""DOS device names on Windows: NUL.dbf, NUL.mdx and NUL.asc are the NUL
device whatever the extension, as on DOS, so `sdfout NUL` reads an empty
table from it and writes its lines into it: a completed run that leaves no
file behind. On Linux NUL is an ordinary name, and not found.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from support import process  # noqa: E402
from support import programs  # noqa: E402
from support import runner  # noqa: E402

COMPLETION = {"sdfout": "A DBF compatible text file of type sdf has been written to NUL.ASC",
              "fldprg": "A dBASE Program file (type .PRG) has been written to NUL.DBS",
              "tagprg": "A dBASE Program file (type .PRG) has been written to NUL.idx"}


class DeviceTest(process.FolderTest):
    def setUp(self):
        if not programs.windows_build():
            self.skipTest("device names are Windows' own")
        super().setUp()

    def test_nul_passes_straight_through(self):
        for name, line in COMPLETION.items():
            with self.subTest(name):
                result = process.run(programs.path(name), ["NUL"], self.folder)
                self.assertEqual((result.status, result.stdout, result.lines[-1:]), (0, b"", [line]))
                self.assertEqual(os.listdir(self.folder), [])


if __name__ == "__main__":
    runner.main()

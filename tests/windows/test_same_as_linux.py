"""The Windows programs against the Linux ones: each .exe under wine gives the
same output bytes, exit status, console lines and failure number as the Linux
program of the same sources, on every example, real fixture and crafted input
(the comparison of support/same_as_native.py).
"""

from support import programs, runner, same_as_native


# The base class is reached through its module, so that this script runs the comparison once.
class SameAsLinuxTest(same_as_native.SameAsNativeTest):
    def setUp(self):
        if not programs.windows_build():
            self.skipTest("compares the Windows build with a Linux one")
        super().setUp()


if __name__ == "__main__":
    runner.main(needs=[same_as_native.LINUX_BUILD])

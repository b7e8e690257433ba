"""DOS device names in the DOS programs, in one session of DOSBox or FreeDOS:
NUL is a device whatever the extension, so a base name of NUL reads an empty
input and writes into nothing, and completes; no file of that name appears.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dos_support as dos  # noqa: E402

# What each program writes for an empty input: sdfout nothing, fldprg its script for no fields
# and tagprg its script for no tags; on NUL all of it goes nowhere.
PROGRAMS = ("sdfout", "fldprg", "tagprg")


class DeviceTest(dos.DosTest):
    def test_nul_is_a_device_whatever_the_extension(self):
        os.makedirs(self.path("DEV"))
        runs = {program: self.dos_run(program, ["NUL"], "C:\\DEV") for program in PROGRAMS}
        self.session.execute()
        self.assertVectorsGivenBack()
        for program, run in runs.items():
            with self.subTest(program):
                self.assertEqual((run.status, run.stdout), (0, b""))
                self.assertEqual(dos.console_lines(run.screen), dos.BANNERS[program] + [dos.completion(program, "NUL")])
        self.assertEqual(os.listdir(self.path("DEV")), [])


if __name__ == "__main__":
    dos.main()

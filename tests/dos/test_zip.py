"""The DOS .zip as a user meets it: unpacked into a folder that DOSBox mounts
(or that becomes FreeDOS's C:), its names all 8.3 in upper case, and SDFOUT
PARTS, FLDPRG staff and TAGPRG PARTS run there at the DOS prompt give the
examples' expected outputs.

DBCONV_DOS_ZIP names the .zip; CTest sets it in the DOS build.
"""

import os
import re
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dos_support as dos  # noqa: E402
import e2e_support as e2e  # noqa: E402

EIGHT_THREE = re.compile(r"[A-Z0-9_]{1,8}(\.[A-Z0-9_]{1,3})?")
# The commands a user types, and what each writes, as tests/<program>/expected holds it.
# fldprg's script names the table as typed, and the expected one was made with "staff".
RUNS = [("sdfout", "PARTS", "PARTS.ASC", "parts.asc"), ("fldprg", "staff", "STAFF.DBS", "staff.dbs"),
        ("tagprg", "PARTS", "PARTS.IDX", "parts.idx")]


class ZipTest(dos.DosTest):
    def test_unpacked_into_dosbox(self):
        archive = os.environ.get("DBCONV_DOS_ZIP")
        if not archive:
            message = "the DOS build has no dos_zip target: groff, which makes its manual pages, is missing"
            if e2e.in_ci():
                self.fail(message)
            self.skipTest(message)
        self.assertTrue(os.path.exists(archive), f"{archive}: the dos_zip_build test makes it")
        with zipfile.ZipFile(archive) as z:
            names = z.namelist()
            for name in names:
                self.assertRegex(name, EIGHT_THREE)
            z.extractall(self.path("DBCONV"))
        runs = [self.session.run(f"{program.upper()} {base}", "C:\\DBCONV") for program, base, _, _ in RUNS]
        self.session.execute()
        self.assertVectorsGivenBack()
        for (program, base, output, expected), run in zip(RUNS, runs):
            with self.subTest(program):
                self.assertEqual((run.status, run.stdout), (0, b""))
                self.assertEqual(dos.console_lines(run.screen)[4:], [dos.completion(program, base)])
                self.assertEqual(self.read(os.path.join("DBCONV", output)), e2e.expected_output(program, expected))


if __name__ == "__main__":
    dos.main()

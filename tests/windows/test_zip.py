"""The Windows .zip: `cpack -G ZIP` of the Windows build makes
dbconv-VERSION-win64.zip, one folder holding the three programs, README,
LICENSE, the examples and the manual pages as HTML; the programs need no DLL
beyond those of every Windows, and sdfout.exe converts the example from where
the .zip unpacks, under wine.
"""

import os
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import e2e_support as e2e  # noqa: E402
import make_examples  # noqa: E402

PROGRAMS = ["fldprg.exe", "sdfout.exe", "tagprg.exe"]
# The DLLs that every Windows has; -static leaves nothing else to import.
SYSTEM_DLLS = {"KERNEL32.dll", "msvcrt.dll"}


def output_of(command):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise AssertionError(f"{command} failed:\n" + done.stderr.decode(errors="replace"))
    return done.stdout.decode(errors="replace")


class ZipTest(e2e.FolderTest):
    def setUp(self):
        if not e2e.windows_build():
            self.skipTest("the .zip is made by the Windows build")
        super().setUp()
        self.top = f"dbconv-{os.environ['DBCONV_VERSION']}-win64"

    def build_zip(self):
        config = os.path.join(os.environ["DBCONV_BUILD"], "CPackConfig.cmake")
        output_of([os.environ["DBCONV_CPACK"], "--config", config, "-G", "ZIP", "-B", self.folder])
        zips = [n for n in os.listdir(self.folder) if n.endswith(".zip")]
        self.assertEqual(zips, [self.top + ".zip"])
        return self.path(zips[0])

    def expected_files(self):
        files = PROGRAMS + ["README.md", "LICENSE", "man/fldprg.html", "man/sdfout.html", "man/tagprg.html"]
        files += ["examples/" + name for name in make_examples.EXAMPLES]
        return sorted(self.top + "/" + f for f in files)

    def test_zip_holds_one_folder_that_runs_where_it_unpacks(self):
        with zipfile.ZipFile(self.build_zip()) as archive:
            names = sorted(n for n in archive.namelist() if not n.endswith("/"))
            self.assertEqual(names, self.expected_files())
            archive.extractall(self.path("unpacked"))
        top = self.path(os.path.join("unpacked", self.top))

        for name in PROGRAMS:
            with self.subTest(name):
                listing = output_of([os.environ["DBCONV_OBJDUMP"], "-p", os.path.join(top, name)])
                dlls = {line.split("DLL Name:")[1].strip() for line in listing.splitlines() if "DLL Name:" in line}
                self.assertTrue(dlls and dlls <= SYSTEM_DLLS, dlls)
        for page in ("fldprg", "sdfout", "tagprg"):
            with self.subTest(page):
                with open(os.path.join(top, "man", page + ".html"), encoding="latin-1") as f:
                    html = f.read()
                self.assertIn("<html>", html)
                self.assertIn(page, html)

        examples = os.path.join(top, "examples")
        result = e2e.run(os.path.join(top, "sdfout.exe"), ["parts"], examples)
        self.assertEqual((result.status, result.stdout), (0, b""))
        self.assertEqual(result.lines[-1], "A DBF compatible text file of type sdf has been written to parts.ASC")
        with open(os.path.join(examples, "parts.asc"), "rb") as f:
            self.assertEqual(f.read(), e2e.expected_output("sdfout", "parts.asc"))


if __name__ == "__main__":
    e2e.main()

"""The Windows .zip: `cpack -G ZIP` of the Windows build makes
dbconv-VERSION-win64.zip (win32 from the 32-bit build), one folder holding the
three programs, README.txt, LICENSE.txt, the examples and the manual pages as
HTML; the programs need no DLL beyond those of every Windows and no function
newer than Windows XP's, the papers are Windows text that speaks of Windows
and names the folder the .zip makes and the DOS zip, sdfout.exe converts the
example from where the .zip unpacks, under wine, and so do docs/windows.md's
commands where the .zip unzips into C:\\, and README.txt's batch file converts
a folder of tables there without ever waiting for an answer.
The manual pages' HTML holds each example block as the text page shows it.
"""

import os
import re
import shutil
import subprocess
import zipfile
from html import unescape

from support import examples, places, process, programs, runner, texts, wine

PROGRAMS = sorted(program.name + ".exe" for program in programs.PROGRAMS)
# The DLLs that every Windows has; -static leaves nothing else to import.
SYSTEM_DLLS = {"KERNEL32.dll", "msvcrt.dll"}
# KERNEL32 functions that came after Windows XP SP3 and that a MinGW-w64 runtime can pull in (the posix
# thread model's winpthreads takes GetTickCount64, SRW locks and condition variables); the programs
# must run on XP, whose DOS box runs dBASE IV.
AFTER_XP = {"GetTickCount64", "InitializeSRWLock", "AcquireSRWLockExclusive", "AcquireSRWLockShared",
            "ReleaseSRWLockExclusive", "ReleaseSRWLockShared", "TryAcquireSRWLockExclusive",
            "TryAcquireSRWLockShared", "InitializeConditionVariable", "SleepConditionVariableCS",
            "SleepConditionVariableSRW", "WakeConditionVariable", "WakeAllConditionVariable",
            "InitOnceExecuteOnce", "InitOnceBeginInitialize", "InitOnceComplete", "InitializeCriticalSectionEx",
            "FlsAlloc", "FlsFree", "FlsGetValue", "FlsSetValue", "CreateEventExA", "CreateEventExW",
            "CreateMutexExA", "CreateMutexExW", "CreateSemaphoreExW", "GetFileInformationByHandleEx",
            "SetFileInformationByHandle", "GetFinalPathNameByHandleA", "GetFinalPathNameByHandleW",
            "CreateSymbolicLinkA", "CreateSymbolicLinkW", "CancelIoEx", "GetSystemTimePreciseAsFileTime",
            "GetCurrentProcessorNumber", "QueryFullProcessImageNameA", "QueryFullProcessImageNameW",
            "GetLocaleInfoEx", "LCMapStringEx", "CompareStringEx", "GetUserDefaultLocaleName",
            "RaiseFailFastException"}

# What every Windows page says where it speaks of the host.
WINDOWS_WORDS = ["console window", "%ERRORLEVEL%", "cd /d", "ERROR_ACCESS_DENIED", "double quotes"]


def output_of(command):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise AssertionError(f"{command} failed:\n" + done.stderr.decode(errors="replace"))
    return done.stdout.decode(errors="replace")


def imports_of(exe):
    """The DLLs and the functions that `exe` imports, as objdump lists them."""
    dlls, functions = set(), set()
    for line in output_of([os.environ["DBCONV_OBJDUMP"], "-p", exe]).splitlines():
        if "DLL Name:" in line:
            dlls.add(line.split("DLL Name:")[1].strip())
        elif dlls and re.fullmatch(r"\t\s*[0-9a-f]+\s+\d+\s+\w+", line):
            functions.add(line.split()[-1])
    return dlls, functions


def html_text(html):
    """The words of an HTML page as a reader sees them: no tags, entities read, lines joined."""
    return " ".join(unescape(re.sub(r"<[^>]*>", "", html)).split())


class ZipTest(process.FolderTest):
    def setUp(self):
        if not programs.windows_build():
            self.skipTest("the .zip is made by the Windows build")
        super().setUp()
        self.top = f"dbconv-{os.environ['DBCONV_VERSION']}-{os.environ['DBCONV_WINDOWS_ZIP']}"

    def build_zip(self):
        config = os.path.join(os.environ["DBCONV_BUILD"], "CPackConfig.cmake")
        output_of([os.environ["DBCONV_CPACK"], "--config", config, "-G", "ZIP", "-B", self.folder])
        zips = [n for n in os.listdir(self.folder) if n.endswith(".zip")]
        self.assertEqual(zips, [self.top + ".zip"])
        return self.path(zips[0])

    def expected_files(self):
        files = PROGRAMS + ["README.txt", "LICENSE.txt", "man/fldprg.html", "man/sdfout.html", "man/tagprg.html"]
        files += ["examples/" + name for name in examples.EXAMPLES]
        return sorted(self.top + "/" + f for f in files)

    def test_zip_holds_one_folder_that_runs_where_it_unpacks(self):
        with zipfile.ZipFile(self.build_zip()) as archive:
            names = sorted(n for n in archive.namelist() if not n.endswith("/"))
            self.assertEqual(names, self.expected_files())
            archive.extractall(self.path("unpacked"))
        top = self.path(os.path.join("unpacked", self.top))

        for name in PROGRAMS:
            with self.subTest(name):
                dlls, functions = imports_of(os.path.join(top, name))
                self.assertTrue(dlls and dlls <= SYSTEM_DLLS, dlls)
                self.assertTrue(functions)
                # msvcrt's secure "_s" functions came with Vista's msvcrt.
                self.assertEqual(sorted(f for f in functions if f in AFTER_XP or f.endswith("_s")), [])
        for page in (program.name for program in programs.PROGRAMS):
            with self.subTest(page):
                with open(os.path.join(top, "man", page + ".html"), encoding="utf-8") as f:
                    html = f.read()
                self.assertIn("<html>", html)
                self.assertIn(page, html)
                self.assertWindowsWords(html_text(html))
                # Every example block as <pre>, its columns as the text page shows them.
                self.assertEqual(texts.html_example_blocks(html),
                                 texts.example_blocks(page, texts.REGISTERS["windows"]))
        for name in ("README.txt", "LICENSE.txt"):
            with self.subTest(name):
                with open(os.path.join(top, name), "rb") as f:
                    data = f.read()
                self.assertTrue(data.endswith(b"\r\n"))
                self.assertEqual(data.count(b"\n"), data.count(b"\r\n"))
                self.assertEqual(data.count(b"\r"), data.count(b"\r\n"))
                self.assertTrue(data.isascii())
        with open(os.path.join(top, "README.txt"), encoding="ascii") as f:
            readme = f.read()
        self.assertEqual(texts.LINUX_ONLY.findall(readme), [])
        # The paths it shows are the ones this .zip makes, unzipped into C:\.
        self.assertEqual(sorted(set(re.findall(r"C:\\dbconv(?:[-.\w]*\w)?", readme))), ["C:\\" + self.top])
        self.assertIn(os.environ["DBCONV_DOS_ZIP_NAME"], readme)

        unpacked = os.path.join(top, "examples")
        result = process.run(os.path.join(top, "sdfout.exe"), ["parts"], unpacked)
        self.assertEqual((result.status, result.stdout), (0, b""))
        self.assertEqual(result.lines[-1], "A DBF compatible text file of type sdf has been written to parts.ASC")
        with open(os.path.join(unpacked, "parts.asc"), "rb") as f:
            self.assertEqual(f.read(), examples.expected_output("sdfout", "parts.asc"))

    def test_windows_page_example_runs_where_the_zip_unzips(self):
        """The commands of docs/windows.md, for the .zip unzipped into C:\\, run by cmd as they stand from a
        batch file, with this build's folder for the win32 one that they name in the 64-bit build."""
        [block] = re.findall(r"^```bat\n(.*?)\n```$", texts.read_document("docs/windows.md"), re.S | re.M)
        named = f"dbconv-{os.environ['DBCONV_VERSION']}-win32"
        self.assertIn(f"C:\\{named}\\", block)
        drive = os.path.join(os.environ["WINEPREFIX"], "drive_c")
        with zipfile.ZipFile(self.build_zip()) as archive:
            archive.extractall(drive)
        try:
            self.write("example.bat", block.replace(named, self.top).replace("\n", "\r\n").encode() + b"\r\n")
            done = subprocess.run(wine.cmd("example.bat"), cwd=self.folder,
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
            # cmd echoes each command of the batch; the status is sdfout's.
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            self.assertEqual(self.read(os.path.join(drive, self.top, "examples", "parts.asc")),
                             examples.expected_output("sdfout", "parts.asc"))
        finally:
            shutil.rmtree(os.path.join(drive, self.top))

    def test_readme_batch_file_converts_every_table(self):
        """The batch file of README.txt, run by cmd with standard input empty in a folder of tables, one
        with a blank in its name, one whose output name a folder holds and one whose output cannot be
        created (a link into a folder that does not exist, which wine shows as no file at all, yet will
        not create a file over: failure 080), with sdfout.exe beside them: it ends, every
        other table is converted, the folder is passed over, kept as it was, and CONVERT.LOG holds the
        failed run's own line and the batch's line for each of the two."""
        with open(os.path.join(os.environ["DBCONV_BUILD"], "README.txt"), newline="") as f:
            lines = f.read().split("\r\n")
        batch = []
        for line in lines[lines.index("  @echo off"):]:
            if line and not line.startswith("  "):
                break
            batch.append(line[2:])
        self.write("convert.bat", "\r\n".join(batch).strip().encode() + b"\r\n")
        shutil.copy(programs.path("sdfout"), self.path("sdfout.exe"))
        for table in ("A", "my parts", "ORDERS", "LOST"):
            shutil.copy(os.path.join(places.SOURCE, "examples", "parts.dbf"), self.path(table + ".DBF"))
        os.mkdir(self.path("ORDERS.asc"))
        self.write(os.path.join("ORDERS.asc", "KEEP.TXT"), b"kept")
        # A link that leads nowhere looks like no file at all under wine, and the create meets it: failure 080.
        os.symlink(os.path.join("gone", "LOST.asc"), self.path("LOST.asc"))
        done = subprocess.run(wine.cmd("convert.bat"), cwd=self.folder,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        self.assertEqual((done.returncode, done.stdout), (0, b""))
        self.assertRegex(self.read("CONVERT.LOG"),
                         rb"\ARuntime error 080 at 0000:[0-9A-F]{4}\.\r\nLOST: sdfout ended with status 80\r\n"
                         rb"ORDERS: ORDERS.asc is a folder, so ORDERS is not converted\r\n\Z")
        for table in ("A", "my parts"):
            self.assertEqual(self.read(table + ".asc"), examples.expected_output("sdfout", "parts.asc"))
        self.assertEqual(os.listdir(self.path("ORDERS.asc")), ["KEEP.TXT"])

    def assertWindowsWords(self, text):
        self.assertEqual(texts.FOREIGN_WORDS["windows"].findall(text), [])
        for words in WINDOWS_WORDS:
            self.assertIn(words, text)


if __name__ == "__main__":
    runner.main(("groff",))

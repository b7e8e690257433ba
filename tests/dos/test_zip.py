"""The DOS .zip as a user meets it: an 8.3 name, one folder DBCONV with the
examples in DBCONV\EXAMPLES, its names all 8.3 in upper case; unpacked at the
top of a drive that DOSBox mounts (on FreeDOS's C:, by FreeDOS's own UNZIP as
README.TXT says), SDFOUT PARTS, FLDPRG staff and TAGPRG PARTS run in the
examples' folder, with the programs on README.TXT's PATH, give the examples'
expected outputs; its texts are ASCII with CR LF, every line of them shows in
one row of the 80-column screen, the manual pages speak of DOS alone, and
README.TXT's batch converts a list of tables, passing over a folder named like
an output and naming a table that could not be opened.

DBCONV_DOS_ZIP names the .zip; CTest sets it in the DOS build.
"""

import os
import re
import shutil
import zipfile

from support import dos_runs, examples, runner, texts
import dos_support as dos

EIGHT_THREE = re.compile(r"[A-Z0-9_]{1,8}(\.[A-Z0-9_]{1,3})?")
# The commands a user types, and what each writes, as tests/<program>/expected holds it.
# fldprg's script names the table as typed, and the expected one was made with "staff".
RUNS = [("sdfout", "PARTS", "PARTS.ASC", "parts.asc"), ("fldprg", "staff", "STAFF.DBS", "staff.dbs"),
        ("tagprg", "PARTS", "PARTS.IDX", "parts.idx")]
MANUAL_PAGES = ["SDFOUT.TXT", "FLDPRG.TXT", "TAGPRG.TXT"]
# The one folder of the zip, which README.TXT's PATH lines name, and its folder of examples.
UNPACKED = "DBCONV"
EXAMPLES = "EXAMPLES"
# Every file of the zip.
CONTENTS = sorted([f"{UNPACKED}/{program}.{kind}" for program in ("SDFOUT", "FLDPRG", "TAGPRG") for kind in ("COM", "TXT")]
                  + [f"{UNPACKED}/README.TXT", f"{UNPACKED}/LICENSE.TXT"]
                  + [f"{UNPACKED}/{EXAMPLES}/{name.upper()}" for name in examples.EXAMPLES])
# The rows of DOSBox's text screen, 80 columns wide.
SCREEN_ROWS = 25


def indented_blocks(text):
    """The blocks of commands that README.TXT shows indented by six blanks, each as a list of lines."""
    blocks, block = [], []
    for line in text.split("\r\n"):
        if line.startswith("      ") and line.strip():
            block.append(line[6:])
        elif block:
            blocks.append(block)
            block = []
    return blocks


class ZipTest(dos.DosTest):
    def archive(self):
        archive = os.environ["DBCONV_DOS_ZIP"]
        self.assertTrue(os.path.exists(archive), f"{archive}: the dos_zip_build test makes it")
        self.assertRegex(os.path.basename(archive), EIGHT_THREE)
        return archive

    def unpack(self):
        """Unpacks the .zip at the top of C:, where it makes C:\\DBCONV; gives its files' names."""
        with zipfile.ZipFile(self.archive()) as z:
            z.extractall(self.folder)
            return [name for name in z.namelist() if not name.endswith("/")]

    def unpacked(self, name):
        return self.read(os.path.join(UNPACKED, name))

    def test_unpacked_and_run_as_readme_says(self):
        """The zip's one folder, unpacked (on FreeDOS by its UNZIP, with README.TXT's lines), and the
        programs, on README.TXT's PATH, run on the examples in their own folder."""
        archive = self.archive()
        with zipfile.ZipFile(archive) as z:
            names = z.namelist()
            packed = {name: z.read(name) for name in names if not name.endswith("/")}
        self.assertEqual(sorted(packed), CONTENTS)
        for name in names:
            for part in name.rstrip("/").split("/"):
                self.assertRegex(part, EIGHT_THREE)
        blocks = indented_blocks(packed[f"{UNPACKED}/README.TXT"].decode("ascii"))
        paths = [line for block in blocks for line in block if line.startswith("PATH ")]
        if dos.on_freedos():
            [unzip] = [block for block in blocks if any(line.startswith("UNZIP ") for line in block)]
            self.assertEqual(unzip, ["C:", "CD \\", "UNZIP " + os.path.basename(archive)])
            shutil.copy(archive, self.folder)
            for line in unzip:
                self.session.batch(line)
            [path] = [line for line in paths if "%PATH%" in line]  # AUTOEXEC.BAT's line
        else:
            self.unpack()
            [path] = [line for line in paths if line.startswith("PATH Z:\\")]  # DOSBox's prompt's
        self.session.batch(path)
        folder = f"C:\\{UNPACKED}\\{EXAMPLES}"
        runs = [self.session.run(f"{program.upper()} {base}", folder) for program, base, _, _ in RUNS]
        self.session.execute()
        self.assertVectorsGivenBack()
        for name, data in packed.items():
            self.assertEqual(self.read(name), data, name)
        for (program, base, output, expected), run in zip(RUNS, runs):
            with self.subTest(program):
                self.assertEqual((run.status, run.stdout), (0, b""))
                self.assertEqual(dos.console_lines(run.screen)[4:], [dos.completion(program, base)])
                self.assertEqual(self.unpacked(os.path.join(EXAMPLES, output)), examples.expected_output(program, expected))

    def test_texts_read_line_by_line_on_an_80_column_screen(self):
        """Every text, TYPEd a screenful at a time as MORE would show it, fills the screen's rows with its
        lines as they stand: no line wraps, and no bare LF or CR shifts the rows."""
        pages = sorted(n for n in self.unpack() if n.endswith(".TXT"))
        screens, pieces = [], {}
        for name in pages:
            data = self.read(name)
            with self.subTest(name):
                self.assertEqual(texts.dos_text_faults(data), [])
                if os.path.basename(name) in MANUAL_PAGES:
                    self.assertEqual(texts.FOREIGN_WORDS["dos"].findall(data.decode("ascii")), [])
            lines = data.split(b"\r\n")[:-1]
            # A screenful leaves the last row to the cursor.
            for start in range(0, len(lines), SCREEN_ROWS - 1):
                piece = f"P{len(screens):03d}.TXT"
                pieces["PAGES/" + piece] = b"".join(line + b"\r\n" for line in lines[start:start + SCREEN_ROWS - 1])
                self.session.batch("CLS")
                self.session.batch(f"TYPE C:\\PAGES\\{piece}")
                self.session.batch(f"C:\\{dos_runs.OWN}\\PROBE DUMP C:\\PAGES\\{piece[:-4]}.BIN")
                screens.append((name, start, piece))
        dos.put_files(self.folder, pieces)
        self.session.execute()
        for name, start, piece in screens:
            shown = dos_runs.Screen(self.read(os.path.join("PAGES", piece[:-4] + ".BIN")))
            want = self.read(os.path.join("PAGES", piece)).decode("ascii").split("\r\n")[:-1]
            with self.subTest(name, line=start + 1):
                self.assertEqual((shown.columns, shown.rows), (80, SCREEN_ROWS))
                self.assertEqual([shown.row(r) for r in range(1, shown.rows + 1)],
                                 [line.rstrip(" ") for line in want] + [""] * (shown.rows - len(want)))

    def test_readme_batch_converts_named_tables_and_passes_over_a_folder(self):
        """README.TXT's CONVERT.BAT, called as its lines for DOSBox call it, with the programs on the PATH
        that it sets: each table is converted, an output named like a folder leaves the folder alone,
        a table that is not there loses its old output, and CONVERT.LOG names the two."""
        self.unpack()
        blocks = indented_blocks(self.unpacked("README.TXT").decode("ascii"))
        [convert] = [b for b in blocks if b[0] == "@ECHO OFF"]
        [calls] = [b for b in blocks if "CALL CONVERT PARTS" in b]
        [path] = [line for b in blocks for line in b if line.startswith("PATH Z:\\")]
        table = self.unpacked(os.path.join(EXAMPLES, "PARTS.DBF"))
        dos.put_files(self.folder, {"WORK/CONVERT.BAT": dos_runs.dos_text(convert),
                                    "WORK/PARTS.DBF": table, "WORK/STAFF.DBF": table, "WORK/STAFF.ASC": b"old",
                                    "WORK/ORDERS.DBF": table, "WORK/ORDERS.ASC/KEEP.TXT": b"kept",
                                    "WORK/MISSING.ASC": b"old"})
        for line in [path, "CD \\WORK"] + calls + ["CALL CONVERT ORDERS", "CALL CONVERT MISSING"]:
            self.session.batch(line)
        self.session.execute()
        files = dos.files_of(self.path("WORK"))
        expected = examples.expected_output("sdfout", "parts.asc")
        self.assertEqual((files["parts.asc"], files["staff.asc"]), (expected, expected))
        self.assertEqual((files["orders.asc"], files["orders.asc/keep.txt"]), (None, b"kept"))
        self.assertNotIn("missing.asc", files)
        self.assertEqual(files["convert.log"], b"ORDERS: ORDERS.ASC is a folder; ORDERS is not converted\r\n"
                                               b"MISSING: MISSING.DBF could not be opened\r\n")


# The DOS build makes its .zip where groff is there to render the manual pages.
MADE = runner.Need(lambda: None if os.environ.get("DBCONV_DOS_ZIP") else
                "the DOS build has no dos_zip target: groff, which makes its manual pages, is missing")

if __name__ == "__main__":
    dos.main(needs=[MADE])

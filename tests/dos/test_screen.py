"""The DOS programs' screen, read from video memory in one session of DOSBox
or FreeDOS (where qemu's monitor reads it): the banner in rows 5 to 8, the
not-found and completion lines in row 10 at their columns, a completion line
that wraps into row 11, the word on what was left out in the row after it, a
name's bytes 80h to 9Fh drawn as the BIOS's glyphs, the colours of the cell under the cursor (painted by
the probe first, blinking turned off), a graphics mode left for 80-column
text, a 40-column screen kept, and a 50-line screen cleared whole.
"""

import os

from support import dbfbuild, examples, programs
import dos_support as dos

# Each program's not-found line for T, and the column it starts in.
NOT_FOUND = {name: (column, programs.BY_NAME[name].not_found("T")) for name, column in (("sdfout", 5), ("fldprg", 1),
                                                                                        ("tagprg", 5))}
INPUT = {"sdfout": ("T.DBF", examples.parts), "fldprg": ("T.DBF", examples.staff),
         "tagprg": ("T.MDX", examples.parts_index)}
# The probe paints the cell under the cursor (column 3, row 2) in this colour, with the blink bit set.
PAINTED, UNBLINKED = 0x9E, 0x1E
# Video modes: 80-column and 40-column colour text, and a graphics mode (320x200 in 256 colours).
TEXT_MODE, NARROW_MODE, GRAPHICS_MODE = 0x03, 0x01, 0x13


def written_rows(columns, writes, rows=25):
    """The rows (trailing blanks removed) that `writes` leave on a blank screen `columns` wide: each write
    is a line, placed at its (column, row) first unless that is None. A line goes on in the next row after
    the last column, and ending it moves to the first column of the next row."""
    screen = [[" "] * columns for _ in range(rows)]
    at = 0
    for place, line in writes:
        if place is not None:
            at = (place[1] - 1) * columns + place[0] - 1
        for c in line:
            screen[at // columns][at % columns] = c
            at += 1
        at = (at // columns + 1) * columns
    return ["".join(r).rstrip(" ") for r in screen]


class ScreenTest(dos.DosTest):
    def assertBanner(self, screen, program):
        self.assertEqual((screen.mode, screen.columns), (TEXT_MODE, 80))
        self.assertEqual([screen.row(r) for r in range(1, 5)], [""] * 4)
        self.assertEqual([screen.row(r) for r in dos.BANNER_ROWS], dos.BANNERS[program])
        self.assertEqual(screen.row(9), "")

    def test_screens(self):
        runs = {}
        for program, (name, make) in INPUT.items():
            os.makedirs(self.path(os.path.join("WITH", program)))
            self.write(os.path.join("WITH", program, name), make())
            runs[program, "not found"] = self.dos_run(program, ["T"])
            runs[program, "no base name"] = self.dos_run(program)
            runs[program, "completed"] = self.dos_run(program, ["T"], "C:\\WITH\\" + program)
        # 59 + 22 + 4 characters: the line is five characters wider than the screen.
        os.makedirs(self.path("DIRECTRY/SUBDIR/LAST"))
        self.write("DIRECTRY/SUBDIR/LAST/T.DBF", examples.parts())
        wrapped = self.dos_run("sdfout", ["DIRECTRY/SUBDIR/LAST/T"])
        os.makedirs(self.path("TWICE"))
        self.write("TWICE/T.DBF", dbfbuild.table([("ID", "C", 5, 0), ("Id", "C", 5, 0)], []))
        left_out = self.dos_run("fldprg", ["T"], "C:\\TWICE")
        # CSI, ST and OSC to a terminal that reads them as C1 controls; the BIOS draws each as a glyph.
        high = self.dos_run("sdfout", ["\x9b2J\x9c\x9d"])
        self.session.batch("C:\\DBT\\PROBE PAINT %02X" % PAINTED)
        painted = self.dos_run("fldprg", ["T"])
        self.session.batch("C:\\DBT\\PROBE MODE %02X" % GRAPHICS_MODE)
        graphics = self.dos_run("tagprg", ["T"])
        self.session.batch("C:\\DBT\\PROBE LINES50")
        self.session.batch("C:\\DBT\\PROBE PAINT %02X" % PAINTED)
        tall = self.dos_run("sdfout", ["T"])
        self.session.batch("C:\\DBT\\PROBE MODE %02X" % NARROW_MODE)
        narrow = self.dos_run("sdfout", ["T"])
        self.session.batch("C:\\DBT\\PROBE MODE %02X" % TEXT_MODE)
        self.session.execute()
        self.assertVectorsGivenBack()

        for program in INPUT:
            with self.subTest(program, case="not found"):
                screen = runs[program, "not found"].screen
                self.assertBanner(screen, program)
                column, line = NOT_FOUND[program]
                self.assertEqual(screen.row(10), " " * (column - 1) + line)
                self.assertEqual(screen.cursor, (1, 11))
            with self.subTest(program, case="no base name"):
                screen = runs[program, "no base name"].screen
                self.assertBanner(screen, program)
                self.assertEqual([screen.row(r) for r in range(10, 26)], [""] * 16)
                self.assertEqual(screen.cursor, (1, 9))
            with self.subTest(program, case="completed"):
                screen = runs[program, "completed"].screen
                self.assertBanner(screen, program)
                self.assertEqual(screen.row(10), dos.completion(program, "T"))
                self.assertEqual(screen.cursor, (1, 11))
            for case in ("not found", "no base name", "completed"):
                self.assertEqual(runs[program, case].status, 0)
        with self.subTest("a completion line wider than the screen goes on in row 11"):
            line = dos.completion("sdfout", "DIRECTRY\\SUBDIR\\LAST\\T")
            self.assertEqual(len(line), 85)
            self.assertEqual([wrapped.screen.row(10), wrapped.screen.row(11)], [line[:80], line[80:]])
            self.assertEqual(wrapped.screen.cursor, (1, 12))
        with self.subTest("the word on what was left out is the line after the completion line"):
            self.assertEqual([left_out.screen.row(10), left_out.screen.row(11)],
                             [dos.completion("fldprg", "T"), "1 of 2 fields is left out: see the comments in T.DBS"])
            self.assertEqual(left_out.screen.cursor, (1, 12))
        with self.subTest("a name's bytes 80h to 9Fh are drawn as they are"):
            self.assertEqual(high.screen.row(10), "    \x9b2J\x9c\x9d.dbf not found")
        with self.subTest("the colours of the painted cell, without blinking, everywhere"):
            self.assertBanner(painted.screen, "fldprg")
            self.assertEqual(painted.screen.attributes(), {UNBLINKED})
        with self.subTest("a graphics mode is left for 80-column colour text"):
            self.assertBanner(graphics.screen, "tagprg")
            self.assertEqual(graphics.screen.row(10), "    T.mdx not found")
        with self.subTest("a 40-column screen: each line goes on in the next row"):
            banner = programs.SDFOUT.banner
            rows = written_rows(40, [((1, 5), banner[0])] + [(None, line) for line in banner[1:]]
                                + [((5, 10), "T.dbf not found")])
            self.assertEqual((narrow.screen.mode, narrow.screen.columns), (NARROW_MODE, 40))
            self.assertEqual([narrow.screen.row(r) for r in range(1, 14)], rows[:13])
        with self.subTest("a 50-line screen is cleared whole"):
            self.assertEqual(tall.screen.rows, 50)
            self.assertBanner(tall.screen, "sdfout")
            self.assertEqual(tall.screen.attributes(), {UNBLINKED})
            self.assertEqual([tall.screen.row(r) for r in range(11, 51)], [""] * 40)


if __name__ == "__main__":
    dos.main()

"""What the DOS programs' start refuses, in one DOSBox session: a DOS before
3.3 (DOSBox's VER SET) gets one line on standard output and status 1, and
too little memory for the program's 64 KiB segment (LOADFIX takes it first)
one line of its own; neither clears the screen nor touches a file. DOS 3.3
itself runs them.
"""

import os

from support import examples
import dos_support as dos

TOO_OLD = b"This program needs an 80386 or later and DOS 3.3 or later.\r\n"
TOO_SMALL = b"This program needs 64 KiB of free memory.\r\n"
REFUSED_STATUS = 1
# What LOADFIX writes on standard output before it starts the program and after it.
LOADFIX_TAKES, LOADFIX_GIVES = b"590 kb allocated.\r\n", b"590 kb freed.\r\n"
# DOSBox's own DOS version, given back at the end.
DOSBOX_VERSION = "5 0"
# The probe's painted cell, which a refused start leaves on the screen.
PAINTED = 0x9E
INPUTS = {"sdfout": ("T.DBF", examples.parts, "T.ASC"), "fldprg": ("T.DBF", examples.staff, "T.DBS"),
          "tagprg": ("T.MDX", examples.parts_index, "T.IDX")}


class StartTest(dos.DosTest):
    def test_refused_starts(self):
        runs = {}
        for program, (name, make, _) in INPUTS.items():
            for case in ("3 20", "2 11", "3 30", "memory"):
                folder = program[:3].upper() + case.replace(" ", "")[:5].upper()
                dos.put_files(self.path(folder), {name: make()})
                self.session.batch("C:\\DBT\\PROBE PAINT %02X" % PAINTED)
                if case == "memory":
                    # LOADFIX leaves the program less than its segment; the status seen is LOADFIX's own.
                    run = self.session.run("loadfix -590 " + self.command(program, ["T"]), "C:\\" + folder)
                else:
                    self.session.batch(f"ver set {case}")
                    run = self.dos_run(program, ["T"], "C:\\" + folder)
                    self.session.batch(f"ver set {DOSBOX_VERSION}")
                runs[program, case] = (run, folder)
        self.session.execute()
        self.assertVectorsGivenBack()

        for program, (name, make, output) in INPUTS.items():
            for case, stdout in (("3 20", TOO_OLD), ("2 11", TOO_OLD), ("memory", LOADFIX_TAKES + TOO_SMALL + LOADFIX_GIVES)):
                with self.subTest(program, refused=case):
                    run, folder = runs[program, case]
                    self.assertEqual(run.stdout, stdout)
                    if case != "memory":
                        self.assertEqual(run.status, REFUSED_STATUS)
                    self.assertEqual(run.screen.cell(3, 2), ("P", PAINTED), "the screen was cleared")
                    self.assertEqual(sorted(os.listdir(self.path(folder))), [name])
            with self.subTest(program, runs_on="DOS 3.3"):
                run, folder = runs[program, "3 30"]
                self.assertEqual((run.status, run.stdout), (0, b""))
                self.assertEqual(dos.console_lines(run.screen), dos.BANNERS[program] + [dos.completion(program, "T")])

if __name__ == "__main__":
    dos.main(runners=("dosbox",))

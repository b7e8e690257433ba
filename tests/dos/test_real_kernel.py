"""What a real DOS kernel answers the DOS programs, in one FreeDOS boot: an
output name that is a folder or a file made read-only with ATTRIB stops with
005 and keeps its bytes; a full floppy stops with 101, the output holding what
the disk took; a write-protected floppy stops with 150 and an unformatted one
is "not found", neither putting "Abort, Retry, Fail?" to the user; and with
SHARE loaded, a table that another program holds open converts when that
program denies nothing (dBASE's shared USE) and is "not found" otherwise,
while an output held open stops with 005 and keeps its bytes. Without SHARE
every one converts.
DOSBox answers some of these otherwise, or cannot make them (test_failures).
"""

import os
import shutil
import tempfile

from support import freedos, programs
import dos_support as dos

# DOS's "access denied", FreeDOS's answer to a create over a folder or a read-only file, where
# DOSBox 0.74 answers a folder with 002, "file not found" (test_failures takes DOSBox's own numbers).
ACCESS_DENIED = 5
DISK_FULL = 101
# 150 plus the critical error code 0, write-protected; DOSBox's drives never report one.
WRITE_PROTECTED = 150
FLOPPY_KIB = 1440
UNFORMATTED = bytes(FLOPPY_KIB * 1024)
# What DOS's own critical-error handler puts up, which must never come: the programs answer "fail".
DOS_PROMPT = ("Abort", "Retry", "Fail?")
# The open modes in which another program holds the input (access, sharing), as dBASE IV opens a
# table (shared USE with SHARE, USE EXCLUSIVE) and as a program of before SHARE does, and whether
# FreeDOS then lets the programs read it, with SHARE loaded; without SHARE, DOS checks no sharing at
# all. The programs open their input for reading, denying nothing. MS-DOS's own sharing table lets
# such an open in beside a holder that denies writing; FreeDOS's SHARE refuses it.
HELD = {
    0x42: ("read and write, denying nothing (dBASE's shared USE)", True),
    0x22: ("read and write, denying others writing", False),
    0x32: ("read and write, denying others reading", False),
    0x12: ("read and write, denying everything (dBASE's USE EXCLUSIVE)", False),
    0x02: ("read and write, in compatibility mode", False),
}
# How long the machine may go without reaching a hold: a DOS prompt waits for a key for ever.
STALL = 60


def not_found(program, base):
    """The not-found line of `program` for `base`."""
    return programs.BY_NAME[program].not_found(base)


class RealKernelTest(dos.DosTest):
    def setUp(self):
        super().setUp()
        # The floppy images stay out of the folder that becomes C:.
        self.images = tempfile.mkdtemp(prefix="dbconv-floppies-")

    def tearDown(self):
        shutil.rmtree(self.images, ignore_errors=True)
        super().tearDown()

    def example(self, folder, program, **more):
        """Puts `program`'s example input into `folder`, with `more` files ({name: bytes or None})."""
        name, make, _, _ = dos.EXAMPLES[program]
        dos.put_files(self.path(folder), dict({name: make()}, **more))

    def program_file(self, program):
        """`program`'s file, as EXEC wants it: the whole name, with its extension."""
        return self.command(program) + ".COM"

    def in_folder(self, folder, line):
        self.session.batch("C:")
        self.session.batch(f"cd \\{folder}")
        self.session.batch(line)

    def assertNotFound(self, run, program, typed, folder):
        """The not-found line for the base name `typed`, status 0, and no output in `folder`."""
        self.assertEqual((run.status, run.stdout), (0, b""))
        self.assertEqual(dos.console_lines(run.screen)[4:], [not_found(program, typed)])
        self.assertNotIn(dos.output_of(program, dos.EXAMPLES[program][2]), os.listdir(self.path(folder)))

    def refused_creates(self, runs):
        """An output that is a folder, one made read-only with ATTRIB, and a read-only input."""
        for program in dos.PROGRAMS:
            base = dos.EXAMPLES[program][2]
            output = dos.output_of(program, base)
            folder = "DIR" + program[:3].upper()
            self.example(folder, program, **{output: None})
            runs[program, "folder"] = (self.dos_run(program, [base], "C:\\" + folder), folder)
            folder = "ROO" + program[:3].upper()
            self.example(folder, program, **{output: b"old"})
            self.in_folder(folder, f"{freedos.ATTRIB} +R {output}")
            runs[program, "read-only output"] = (self.dos_run(program, [base], "C:\\" + folder), folder)
            folder = "ROI" + program[:3].upper()
            self.example(folder, program)
            self.in_folder(folder, f"{freedos.ATTRIB} +R {dos.EXAMPLES[program][0]}")
            runs[program, "read-only input"] = (self.dos_run(program, [base], "C:\\" + folder), folder)

    def floppies(self, runs):
        """Each program on a floppy with one cluster free, then on an unformatted and on a
        write-protected floppy, changed in B: between the runs."""
        for program in dos.PROGRAMS:
            name, data, output = dos.BIG_INPUTS[program]
            image = os.path.join(self.images, f"FULL{program[:3].upper()}.IMG")
            cluster = dos.floppy(image, {name: data}, 1, FLOPPY_KIB)
            if program == dos.PROGRAMS[0]:
                self.session.mount_floppy("B", image)
            else:
                self.session.change_floppy(image)
            run = self.dos_run(program, [os.path.splitext(name)[0]], "B:\\")
            folder = "ROOMY" + program[:3].upper()
            dos.put_files(self.path(folder), {name: data})
            roomy = self.dos_run(program, [os.path.splitext(name)[0]], "C:\\" + folder)
            runs[program, "full"] = (run, roomy, image, cluster, folder)
        unformatted = os.path.join(self.images, "ZEROS.IMG")
        with open(unformatted, "wb") as f:
            f.write(UNFORMATTED)
        self.session.change_floppy(unformatted)
        os.makedirs(self.path("NOWHERE"))
        for program in dos.PROGRAMS:
            typed = "B:" + dos.EXAMPLES[program][2]
            runs[program, "unformatted"] = (self.dos_run(program, [typed], "C:\\NOWHERE"), typed, "NOWHERE")
        protected = os.path.join(self.images, "LOCKED.IMG")
        dos.floppy(protected, {dos.EXAMPLES[p][0]: dos.EXAMPLES[p][1]() for p in dos.PROGRAMS}, 100, FLOPPY_KIB)
        with open(protected, "rb") as f:
            before = f.read()
        self.session.change_floppy(protected, read_only=True)
        for program in dos.PROGRAMS:
            runs[program, "write-protected"] = (self.dos_run(program, [dos.EXAMPLES[program][2]], "B:\\"),
                                                protected, before)

    def sharing(self, runs):
        """Each program while another holds its input open in each mode of HELD, without SHARE and then
        with it, and with SHARE an output that another program holds open."""
        for share in (False, True):
            if share:
                self.session.load_share()
            for mode in HELD:
                for program in dos.PROGRAMS:
                    name, _, base, _ = dos.EXAMPLES[program]
                    folder = f"{'SH' if share else 'NO'}{mode:02X}{program[:3].upper()}"
                    self.example(folder, program)
                    command = f"C:\\{freedos.OWN}\\PROBE OPEN {mode:02X} {name} {self.program_file(program)} {base}"
                    runs[program, "held", share, mode] = (self.session.run(command, "C:\\" + folder), folder)
        for program in dos.PROGRAMS:
            name, _, base, _ = dos.EXAMPLES[program]
            output = dos.output_of(program, base)
            folder = "OUT" + program[:3].upper()
            self.example(folder, program, **{output: b"old"})
            command = f"C:\\{freedos.OWN}\\PROBE OPEN 12 {output} {self.program_file(program)} {base}"
            runs[program, "output held"] = (self.session.run(command, "C:\\" + folder), folder)

    def test_what_the_kernel_answers(self):
        runs = {}
        self.refused_creates(runs)
        self.floppies(runs)
        self.sharing(runs)
        self.session.execute(timeout=STALL)
        self.assertVectorsGivenBack()

        with self.subTest("no DOS prompt on any screen"):
            for screen in self.session.screens:
                shown = screen.rows_text()
                self.assertFalse(any(word in shown for word in DOS_PROMPT), shown)
        for program in dos.PROGRAMS:
            name, make, base, _ = dos.EXAMPLES[program]
            output = dos.output_of(program, base)
            with self.subTest(program, output="a folder"):
                run, folder = runs[program, "folder"]
                self.assertFailure(run, ACCESS_DENIED)
                self.assertTrue(os.path.isdir(self.path(os.path.join(folder, output))))
                self.assertEqual(self.read(os.path.join(folder, name)), make())
            with self.subTest(program, output="read-only (ATTRIB +R)"):
                run, folder = runs[program, "read-only output"]
                self.assertFailure(run, ACCESS_DENIED)
                self.assertEqual(self.read(os.path.join(folder, output)), b"old")
            with self.subTest(program, input="read-only (ATTRIB +R)"):
                run, folder = runs[program, "read-only input"]
                self.assertConverted(run, program, folder)
            with self.subTest(program, floppy="full"):
                run, roomy, image, cluster, folder = runs[program, "full"]
                big, data, big_output = dos.BIG_INPUTS[program]
                self.assertEqual(roomy.status, 0)
                whole = self.read(os.path.join(folder, big_output))
                self.assertGreater(len(whole), cluster)
                self.assertFailure(run, DISK_FULL)
                # FreeDOS keeps exactly what the disk took; DOSBox 0.74 counts one byte more (test_failures).
                self.assertEqual(dos.floppy_file(image, big_output), whole[:cluster])
                self.assertEqual(dos.floppy_file(image, big), data)
            with self.subTest(program, floppy="unformatted"):
                run, typed, folder = runs[program, "unformatted"]
                self.assertNotFound(run, program, typed, folder)
                with open(os.path.join(self.images, "ZEROS.IMG"), "rb") as f:
                    self.assertEqual(f.read(), UNFORMATTED)
            with self.subTest(program, floppy="write-protected"):
                run, image, before = runs[program, "write-protected"]
                self.assertFailure(run, WRITE_PROTECTED)
                with open(image, "rb") as f:
                    self.assertEqual(f.read(), before)
            for share in (False, True):
                for mode, (how, readable) in HELD.items():
                    with self.subTest(program, share=share, held=how):
                        run, folder = runs[program, "held", share, mode]
                        if readable or not share:
                            self.assertConverted(run, program, folder)
                        else:
                            self.assertNotFound(run, program, base, folder)
                        self.assertEqual(self.read(os.path.join(folder, name)), make())
            with self.subTest(program, share=True, output="held open, denying everything"):
                run, folder = runs[program, "output held"]
                # The programs first open an old output for writing, which FreeDOS's SHARE refuses with
                # 005 where another program holds it denying everything (a create would meet 032).
                self.assertFailure(run, ACCESS_DENIED)
                self.assertEqual(self.read(os.path.join(folder, output)), b"old")


if __name__ == "__main__":
    dos.main(runners=("freedos",))

"""The DOS programs' failures, in one DOSBox session, run as a user whom the
host refuses what a read-only file refuses: an output name that is a folder or
a file that the host keeps from being written stops with 005, as on FreeDOS
(test_real_kernel), and keeps it; a full disk (a FAT floppy image filled on the
host up to its last cluster) stops with 101 and the output holds what the disk
took; and every failure's location is a place inside the program's one
segment, one for each call site. A read-only input is no failure: it converts.
"""

import os
import re

from support import examples, programs
import dos_support as dos

# program: (input name, its bytes, output name), one base name each, so that all three share a disk.
INPUTS = {"sdfout": ("S.DBF", examples.parts, "S.ASC"), "fldprg": ("F.DBF", examples.staff, "F.DBS"),
          "tagprg": ("X.MDX", examples.parts_index, "X.IDX")}
# DOSBox's answer to an open for writing of a folder, or of a host file that the host keeps from
# being written, which the programs ask before they remove an old output: 005, "access denied".
ACCESS_DENIED = 5
# DOSBox reads the geometry of a floppy image off its size.
FLOPPY_KIB = 360
# Root may write any file; the refusals of permissions are met as another user.
OTHER_USER = 65534 if os.geteuid() == 0 else None
# What a .COM is loaded at in its segment.
COM_START = 0x100
LOCATION = re.compile(rb"Runtime error \d{3} at 0000:([0-9A-F]{4})\.\r\n")

class FailureTest(dos.DosTest):
    def test_failures(self):
        runs, disks = {}, {}
        for program, (name, make, output) in INPUTS.items():
            for case, made in (("folder", None), ("read-only", b"old")):
                folder = f"{case[:3].upper()}{program[:3].upper()}"
                dos.put_files(self.path(folder), {name: make(), output: made})
                if made is not None:
                    os.chmod(self.path(os.path.join(folder, output)), 0o444)
                run = self.dos_run(program, [os.path.splitext(name)[0]], "C:\\" + folder)
                runs[program, case] = (run, folder)
        # An input that DOSBox may only read converts: every program opens its input for reading alone.
        for program, (name, make, base, expected) in dos.EXAMPLES.items():
            folder = f"RIN{program[:3].upper()}"
            dos.put_files(self.path(folder), {name: make()})
            os.chmod(self.path(os.path.join(folder, name)), 0o444)
            runs[program, "read-only input"] = (self.dos_run(program, [base], "C:\\" + folder), folder)
        # Each program on a disk of its own that has one cluster left, a little less than the output;
        # the same run on C: shows the whole output.
        for program, letter in zip(dos.BIG_INPUTS, "ABD"):
            name, data, output = dos.BIG_INPUTS[program]
            image = self.path(f"{letter}.IMG")
            cluster = dos.floppy(image, {name: data}, 1, FLOPPY_KIB)
            self.session.mount_floppy(letter, image)
            runs[program, "full"] = self.dos_run(program, [os.path.splitext(name)[0]], letter + ":\\")
            dos.put_files(self.path("ROOMY"), {name: data})
            roomy = self.dos_run(program, [os.path.splitext(name)[0]], "C:\\ROOMY")
            disks[program] = (image, cluster, roomy)
        self.session.execute(user=OTHER_USER)
        self.assertVectorsGivenBack()

        for program, (name, make, output) in INPUTS.items():
            for case in ("folder", "read-only"):
                with self.subTest(program, output=case):
                    run, folder = runs[program, case]
                    self.assertFailure(run, ACCESS_DENIED)
                    self.assertEqual(self.read(os.path.join(folder, name)), make())
                    if case == "folder":
                        self.assertTrue(os.path.isdir(self.path(os.path.join(folder, output))))
                    else:
                        self.assertEqual(self.read(os.path.join(folder, output)), b"old")
        for program in dos.EXAMPLES:
            with self.subTest(program, input="read-only"):
                run, folder = runs.pop((program, "read-only input"))
                self.assertConverted(run, program, folder)
        for program, (name, data, output) in dos.BIG_INPUTS.items():
            with self.subTest(program, output="on a full disk"):
                image, cluster, roomy = disks[program]
                self.assertEqual(roomy.status, 0)
                whole = self.read(os.path.join("ROOMY", output))
                self.assertGreater(len(whole), cluster)
                self.assertFailure(runs[program, "full"], 101)
                taken = dos.floppy_file(image, output)
                # DOSBox 0.74 counts one byte more than the disk took when a write fills it; FreeDOS
                # keeps exactly what the disk took (test_real_kernel).
                self.assertIn(len(taken), (cluster, cluster + 1))
                self.assertEqual(taken[:cluster], whole[:cluster])
                self.assertEqual(dos.floppy_file(image, name), data)
        with self.subTest("locations: inside the segment, one for each call site"):
            sizes = {p: os.path.getsize(programs.path(p)) for p in INPUTS}
            sites = {}
            for (program, case), value in runs.items():
                run = value[0] if isinstance(value, tuple) else value
                location = int(LOCATION.fullmatch(run.stdout).group(1), 16)
                self.assertTrue(COM_START <= location < COM_START + sizes[program], (program, case, hex(location)))
                sites.setdefault(program, {}).setdefault(case in ("folder", "read-only"), set()).add(location)
            for program, by_kind in sites.items():
                # The two refused creates share their call site; the write that found the disk full has its own.
                self.assertEqual(len(by_kind[True]), 1, program)
                self.assertNotEqual(by_kind[True], by_kind[False], program)


# The failures of the Linux tests that DOS or DOSBox cannot show, and why; the run lists them.
NOT_ON_DOS = [
    ("a write-protected disk", "DOSBox 0.74 cannot make one: imgmount opens every image for writing, and its "
     "drives never raise a critical error (int 24h), so 150 cannot be reached; the handler's way to 150 plus "
     "the code is shown by the device-error test build (test_break), and FreeDOS reaches it (test_real_kernel)"),
    ("a missing directory at the create", "the output goes beside the input, in the directory that the open "
     "has just found (a missing directory before that is the not-found case, compared with Linux in "
     "test_same_as_linux)"),
]

if __name__ == "__main__":
    dos.main(tools=["mkfs.fat", "mcopy", "mdir", "mtype"] + (["setpriv"] if OTHER_USER else []),
             not_here=NOT_ON_DOS,
             runners=("dosbox",))

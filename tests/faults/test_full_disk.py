"""Full disks, real ones: /dev/full, a file size limit, and (as root) a small
tmpfs that fills in the middle of a conversion or has no room for one more
file. Each stops with 101, leaves exactly what the disk took, and shows no
completion line.
"""

import os

from support import runner
import faults_support as faults

# Room left on the tmpfs after the input: within the second write-behind push of
# sdfout's export, and one page for the others, whose outputs are two or three.
ROOM = {"sdfout": 28 * faults.PAGE, "fldprg": faults.PAGE, "tagprg": faults.PAGE}
# The file size limits: inside each program's output, off any buffer boundary.
SIZE_LIMIT = {"sdfout": 100_000, "fldprg": 5_000, "tagprg": 5_001}


class FullDiskTest(faults.FaultTest):
    def test_dev_full(self):
        def check(program, data, baseline):
            os.remove(self.output_path(program))
            os.symlink("/dev/full", self.output_path(program))
            self.assertStopped(self.convert(program), 101, baseline)
        self.for_each_program(check)

    @runner.not_on("windows", "the file size limit is a Unix one, and its signal ends wine itself before the"
                " program can see a full disk")
    def test_file_size_limit(self):
        def check(program, data, baseline):
            limit = SIZE_LIMIT[program.name]
            self.assertLess(limit, len(baseline.output))
            # The limit must be met as a full disk, not end the program by a signal.
            result = self.convert(program, launcher=["prlimit", f"--fsize={limit}", "--"])
            self.assertStopped(result, 101, baseline)
            self.assertEqual(self.output_of(program), baseline.output[:limit])
        self.for_each_program(check)

    @faults.AS_ROOT
    def test_tmpfs_filling_up(self):
        def check(program, data, baseline):
            room = ROOM[program.name]
            self.assertLess(room, len(baseline.output))
            with faults.tmpfs(-(-len(data) // faults.PAGE) * faults.PAGE + room) as disk:
                self.put(program, data, disk)
                self.assertEqual(faults.free_bytes(disk), room)
                self.assertStopped(self.convert(program, disk), 101, baseline)
                # Exactly what the filesystem accepted: all its room, and the output's first bytes.
                self.assertEqual(self.output_of(program, disk), baseline.output[:room])
                self.assertEqual(faults.free_bytes(disk), 0)
        self.for_each_program(check)

    @faults.AS_ROOT
    def test_tmpfs_without_room_for_the_output(self):
        def check(program, data, baseline):
            # Two inodes: the root folder and the input.
            with faults.tmpfs(4 * len(data), "nr_inodes=2") as disk:
                self.put(program, data, disk)
                self.assertStopped(self.convert(program, disk), 101, baseline)
                self.assertIsNone(self.output_of(program, disk))
        self.for_each_program(check)


if __name__ == "__main__":
    runner.main()

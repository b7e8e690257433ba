"""An output name that leads to the input, in one session of DOSBox or FreeDOS:
in a folder of DOSBox's host, an output that is a host link (hard or symbolic)
to the input is one file under two DOS names, which DOS numbers in no way; so
is a copy with the input's size, date and time and first bytes as far as can
be seen. On FreeDOS's disk, which holds copies of the folder's files with
their times, each link is such a copy. Each is
refused with 005 before a byte of either changes. A copy of another date, and
an older output, are written over whole.
"""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dos_support as dos  # noqa: E402

DAY = 24 * 60 * 60


def hard_link(source, output):
    os.link(source, output)


def symbolic_link(source, output):
    os.symlink(os.path.basename(source), output)


def copy_of_the_same_time(source, output):
    shutil.copy2(source, output)


def copy_of_another_day(source, output):
    shutil.copy2(source, output)
    made = os.stat(source)
    os.utime(output, ns=(made.st_atime_ns, made.st_mtime_ns + DAY * 10**9))


def older_longer_output(source, output):
    with open(output, "wb") as f:
        f.write(b"an older output, longer than the new one\r\n" * 200)


# (folder prefix, how the output is made, whether it is refused)
CASES = [("H", hard_link, True), ("S", symbolic_link, True), ("C", copy_of_the_same_time, True),
         ("D", copy_of_another_day, False), ("O", older_longer_output, False)]


class SameFileTest(dos.DosTest):
    def test_output_that_is_the_input(self):
        runs = []
        for program, (name, make, base, _) in dos.EXAMPLES.items():
            output = dos.output_of(program, base)
            for prefix, make_output, refused in CASES:
                folder = prefix + program[:3].upper()
                dos.put_files(self.path(folder), {name: make()})
                source, target = self.path(os.path.join(folder, name)), self.path(os.path.join(folder, output))
                make_output(source, target)
                with open(target, "rb") as f:
                    before = f.read()
                run = self.dos_run(program, [base], "C:\\" + folder)
                runs.append((program, make_output.__name__, refused, run, folder, source, target, before))
        self.session.execute()
        self.assertVectorsGivenBack()
        for program, case, refused, run, folder, source, target, before in runs:
            make = dos.EXAMPLES[program][1]
            with self.subTest(program, output=case):
                with open(source, "rb") as f:
                    self.assertEqual(f.read(), make(), "the input changed")
                if refused:
                    self.assertFailure(run, 5)
                    with open(target, "rb") as f:
                        self.assertEqual(f.read(), before)
                else:
                    self.assertConverted(run, program, folder)


if __name__ == "__main__":
    dos.main()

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
import e2e_support as e2e  # noqa: E402
import make_examples  # noqa: E402

# program: (input name, its bytes, the base name, output name, its expected output in tests/<program>/expected).
INPUTS = {"sdfout": ("PARTS.DBF", make_examples.parts, "parts", "PARTS.ASC", "parts.asc"),
          "fldprg": ("STAFF.DBF", make_examples.staff, "staff", "STAFF.DBS", "staff.dbs"),
          "tagprg": ("PARTS.MDX", make_examples.parts_index, "parts", "PARTS.IDX", "parts.idx")}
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
        for program, (name, make, base, output, _) in INPUTS.items():
            for prefix, make_output, refused in CASES:
                folder = prefix + program[:3].upper()
                dos.put_files(self.path(folder), {name: make()})
                source, target = self.path(os.path.join(folder, name)), self.path(os.path.join(folder, output))
                make_output(source, target)
                with open(target, "rb") as f:
                    before = f.read()
                run = self.dos_run(program, [base], "C:\\" + folder)
                runs.append((program, make_output.__name__, refused, run, source, target, before))
        self.session.execute()
        self.assertVectorsGivenBack()
        for program, case, refused, run, source, target, before in runs:
            name, make, base, output, expected = INPUTS[program]
            with self.subTest(program, output=case):
                with open(source, "rb") as f:
                    self.assertEqual(f.read(), make(), "the input changed")
                with open(target, "rb") as f:
                    written = f.read()
                if refused:
                    self.assertFailure(run, 5)
                    self.assertEqual(written, before)
                else:
                    self.assertEqual((run.status, run.stdout), (0, b""))
                    self.assertEqual(dos.console_lines(run.screen)[4:], [dos.completion(program, base)])
                    self.assertEqual(written, e2e.expected_output(program, expected))


if __name__ == "__main__":
    dos.main()

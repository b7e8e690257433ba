"""Old outputs in one session of DOSBox or FreeDOS, which DOS numbers in no way:
in a folder of DOSBox's host, an output that is a host link (hard or symbolic)
to the input is one file under two DOS names, and one to another file leads
there; on FreeDOS's disk, which holds copies of the folder's files with their
times, each link is such a copy. Whatever the old output is, a copy of the
input with its date and time, an older and longer output, it is removed by its
name and the output made new: the input and the file a link led to keep every
byte.
"""

import os
import shutil

from support import places
import dos_support as dos


def hard_link(source, output):
    os.link(source, output)


def symbolic_link(source, output):
    os.symlink(os.path.basename(source), output)


def hard_link_to_another_file(source, output):
    os.link(other_file(source), output)


def symbolic_link_to_another_file(source, output):
    os.symlink(os.path.basename(other_file(source)), output)


def copy_of_the_same_time(source, output):
    shutil.copy2(source, output)


def older_longer_output(source, output):
    with open(output, "wb") as f:
        f.write(b"an older output, longer than the new one\r\n" * 200)


def other_file(source):
    """OTHER.TXT beside `source`, made on first use: the file that a link under the output's name leads to."""
    other = os.path.join(os.path.dirname(source), "OTHER.TXT")
    if not os.path.exists(other):
        with open(other, "wb") as f:
            f.write(b"another file\r\n" * 100)
    return other


# (folder prefix, how the old output is made)
CASES = [("H", hard_link), ("S", symbolic_link), ("A", hard_link_to_another_file),
         ("L", symbolic_link_to_another_file), ("C", copy_of_the_same_time), ("O", older_longer_output)]


class SameFileTest(dos.DosTest):
    def test_old_outputs_are_replaced(self):
        runs = []
        for program, (name, make, base, _) in dos.EXAMPLES.items():
            output = dos.output_of(program, base)
            for prefix, make_output in CASES:
                folder = prefix + program[:3].upper()
                dos.put_files(self.path(folder), {name: make()})
                source, target = self.path(os.path.join(folder, name)), self.path(os.path.join(folder, output))
                make_output(source, target)
                other = os.path.join(self.path(folder), "OTHER.TXT")
                kept = places.contents_of(other) if os.path.exists(other) else None
                run = self.dos_run(program, [base], "C:\\" + folder)
                runs.append((program, make_output.__name__, run, folder, source, target, kept))
        self.session.execute()
        self.assertVectorsGivenBack()
        for program, case, run, folder, source, target, kept in runs:
            with self.subTest(program, output=case):
                self.assertEqual(places.contents_of(source), dos.EXAMPLES[program][1](), "the input changed")
                self.assertConverted(run, program, folder)
                self.assertFalse(os.path.islink(target))
                self.assertFalse(os.path.samefile(source, target))
                if kept is not None:
                    self.assertEqual(places.contents_of(os.path.join(self.path(folder), "OTHER.TXT")), kept)


if __name__ == "__main__":
    dos.main()

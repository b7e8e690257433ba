"""The programs under test against those of a native Linux build of the same
sources: on every example, every real fixture and every crafted input of the
fuzz corpora, each program (through its launcher: wine, qemu-user) and the
native program give the same output bytes, exit status, console lines and
failure number (the failure's location is a place in each binary, so it is
compared by form alone).

DBCONV_LINUX_BUILD names the native build folder; CI sets it. tests/cross
(a Linux cross build) and tests/windows subclass SameAsNativeTest, and the DOS
tests compare on the same inputs. The real fixtures, from ../shared, are a
group of their own.
"""

import os
import shutil

from support import places, process, programs, runner

# What every comparison needs: the native build, which CI names.
LINUX_BUILD = runner.Need(lambda: None if os.environ.get("DBCONV_LINUX_BUILD") else
                       "no Linux build named to compare with (cmake -DDBCONV_LINUX_BUILD=folder)")


def inputs_of(program):
    """(label, path) of every example and crafted input `program` is compared on: its crafted inputs are the
    seeds of fuzz/corpus/<program>."""
    extension = programs.BY_NAME[program].input_extension
    found = [("example " + n, path) for n, path in places.files_in(os.path.join(places.SOURCE, "examples"), extension)]
    corpus = os.path.join(places.SOURCE, "fuzz", "corpus", program)
    return found + [("crafted " + n, path) for n, path in places.files_in(corpus)]


def real_inputs_of(program):
    """(label, path) of every real fixture `program` is compared on."""
    extension = programs.BY_NAME[program].input_extension
    found = []
    for kind in ("dbf", "mdx"):
        found += [(f"real {kind}/{n}", path) for n, path in places.files_in(places.fixtures_dir(kind), extension)]
    return found


class SameAsNativeTest(process.FolderTest):
    def setUp(self):
        self.native = os.environ["DBCONV_LINUX_BUILD"]
        super().setUp()

    def convert(self, program, prog, source, folder, native):
        """Runs `prog` on a copy of `source` as t in `folder`; returns what can be compared."""
        known = programs.BY_NAME[program]
        os.makedirs(folder)
        shutil.copy(source, os.path.join(folder, "t" + known.input_extension))
        result = process.run(prog, ["t"], folder, native=native)
        output = os.path.join(folder, "t" + known.output_extension)
        written = None
        if os.path.exists(output):
            with open(output, "rb") as f:
                written = f.read()
        return result.status, programs.without_location(result.stdout), result.lines, written

    def assertSameBytesStatusesAndLines(self, inputs_of, least):
        """Each program and its native one give the same on every input of inputs_of(program), of which
        there are more than `least`."""
        compared = 0
        for program in programs.BY_NAME:
            tested = programs.path(program)
            native = os.path.join(self.native, program, program)
            self.assertTrue(os.path.exists(native), native)
            for label, source in inputs_of(program):
                with self.subTest(program, input=label):
                    folder = self.path(f"{program}-{compared}")
                    under_test = self.convert(program, tested, source, folder + "-tested", False)
                    on_native = self.convert(program, native, source, folder + "-native", True)
                    self.assertEqual(under_test, on_native)
                    compared += 1
        self.assertGreater(compared, least)

    def test_same_on_the_examples_and_crafted_inputs(self):
        self.assertSameBytesStatusesAndLines(inputs_of, 30)

    @runner.FIXTURES
    def test_same_on_the_real_fixtures(self):
        self.assertSameBytesStatusesAndLines(real_inputs_of, 30)


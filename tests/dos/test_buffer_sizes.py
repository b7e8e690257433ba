"""The DOS buffer sizes that the texts give are those of this build: each
program's share of its segment, as the build's own size report gives it
(cmake/scripts/dos-size.cmake), against every place a text states it.
"""

import os
import re
import subprocess
import unittest

from support import places, programs, runner

REPORT_SCRIPT = os.path.join(places.SOURCE, "cmake", "scripts", "dos-size.cmake")
REPORT = re.compile(r"(\w+)\.COM: \d+ bytes; .* for the file buffers: (\d+) of (\d+) bytes")

# Each place that states a DOS buffer size: the text, a pattern whose groups are the sizes, and the
# program each group is the size of. A pattern that no longer matches fails, so that a text reworded
# round its figure is looked at again rather than left out of the check.
STATED = [
    ("frame/README.md", r"SDFOUT (\d+), FLDPRG (\d+) \([^)]*\), TAGPRG (\d+) bytes", ("SDFOUT", "FLDPRG", "TAGPRG")),
    ("docs/building.md", r"two for SDFOUT and FLDPRG\s+\((\d+) and (\d+) bytes each", ("SDFOUT", "FLDPRG")),
    ("docs/building.md", r"one for TAGPRG, which reads its index in blocks\s+of its own \((\d+) bytes\)", ("TAGPRG",)),
    ("docs/performance.md", r"SDFOUT\.COM of \d+ bytes with buffers of (\d+) bytes", ("SDFOUT",)),
    ("docs/performance.md", r"\| DOS calls of (\d+) bytes \|", ("SDFOUT",)),
]


def reported_sizes():
    """{program: buffer size in bytes} from the build's size report on each .COM file."""
    sizes = {}
    for program in programs.PROGRAMS:
        run = subprocess.run([os.environ["DBCONV_CMAKE"], f"-DNM={os.environ['DBCONV_DOS_NM']}",
                              f"-DPROGRAM={program.path}", "-P", REPORT_SCRIPT],
                             capture_output=True, text=True, check=True)
        found = REPORT.search(run.stdout + run.stderr)
        if found is None:
            raise AssertionError(f"no buffer size in the report on {program.path}: {run.stdout}{run.stderr}")
        sizes[found.group(1)] = int(found.group(3))
    return sizes


class BufferSizesTest(unittest.TestCase):
    def test_texts_state_the_sizes_of_this_build(self):
        sizes = reported_sizes()
        self.assertEqual(set(sizes), {p.name.upper() for p in programs.PROGRAMS})
        for text, pattern, names in STATED:
            with self.subTest(text=text, pattern=pattern):
                with open(os.path.join(places.SOURCE, text), encoding="utf-8") as f:
                    found = re.search(pattern, f.read())
                self.assertIsNotNone(found, f"{text} no longer says this; check its DOS buffer sizes")
                stated = dict(zip(names, map(int, found.groups())))
                self.assertEqual(stated, {name: sizes[name] for name in names},
                                 f"{text} states buffer sizes that this build does not have")


if __name__ == "__main__":
    runner.main()

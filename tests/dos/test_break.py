"""The break on DOS, from test builds that raise it themselves, since DOSBox
delivers no break key to a program: Ctrl-Break (int 1Bh) during a conversion
shows the completion line and then "^C", during the banner "^C" after that
write, and DOS's Ctrl-C (int 23h) during a file write ends the program there
with no message and the output as a failed write leaves it; each ends with
status 255. A fourth build has DOS end the program at its first file write
(status 254), and a fifth has that write meet a drive that is not ready, which
the device-error handler (int 24h) fails, as DOSBox's drives never do: runtime
error 152. Every way out gives back the vectors 1Bh, 23h and 24h. The same
builds run on FreeDOS too (freedos_break), where DOS's own ends go through a
real kernel's terminate path.

DBCONV_DOS_BREAK_BUILDS names the test builds: point=folder, joined by commas.
"""

import os
import shutil

from support import examples, runner
import dos_support as dos

POINTS = ("banner", "conversion", "ctrl-c", "dos-exit", "device-error")
BREAK_STATUS = 255
# The status with which the dos-exit build has DOS end the program behind its back.
DOS_EXIT_STATUS = 254
# 150 plus the critical-error code of a drive that is not ready.
NOT_READY = 152


def break_builds():
    """{point: build folder} of the break test builds."""
    return dict(item.split("=", 1) for item in os.environ.get("DBCONV_DOS_BREAK_BUILDS", "").split(",") if item)


def missing_break_builds():
    """Why the test cannot run: a point that has no test build named; or None."""
    missing = [p for p in POINTS if p not in break_builds()]
    if not missing:
        return None
    return ("no DOS break test build for " + ", ".join(missing)
            + " (cmake -DDBCONV_DOS_BREAK_AT=point in a build of its own, named in DBCONV_DOS_BREAK_BUILDS)")


def built_program(folder, program):
    """The .COM of `program` in the build `folder`."""
    for top, _, names in os.walk(folder):
        for name in names:
            if name.upper() == program.upper() + ".COM":
                return os.path.join(top, name)
    raise AssertionError(f"no {program}.COM in {folder}")


class BreakTest(dos.DosTest):
    def test_break_points(self):
        runs = {}
        for point, build in break_builds().items():
            if point not in POINTS:
                continue
            for program, (name, make, base, _) in dos.EXAMPLES.items():
                folder = f"{point[:4].upper()}{program[:3].upper()}"
                os.makedirs(self.path(folder))
                shutil.copy(built_program(build, program), self.path(os.path.join(folder, program.upper() + ".COM")))
                self.write(os.path.join(folder, name), make())
                runs[point, program] = (self.session.run(f"{program.upper()} {base}", "C:\\" + folder), folder)
        self.session.execute()
        self.assertVectorsGivenBack()

        for (point, program), (run, folder) in runs.items():
            name, make, base, expected = dos.EXAMPLES[program]
            output = dos.output_of(program, base)
            with self.subTest(program, point=point):
                if point == "device-error":
                    self.assertFailure(run, NOT_READY)
                else:
                    self.assertEqual((run.status, run.stdout),
                                     (DOS_EXIT_STATUS if point == "dos-exit" else BREAK_STATUS, b""))
                lines = dos.console_lines(run.screen)
                self.assertEqual(self.read(os.path.join(folder, name)), make())
                written = os.path.join(folder, output)
                if point == "conversion":
                    self.assertEqual(lines[4:], [dos.completion(program, base), "^C"])
                    self.assertEqual(self.read(written), examples.expected_output(program, expected))
                elif point == "banner":
                    # Raised in the middle of the second banner line: "^C" follows that line.
                    self.assertEqual([run.screen.row(r) for r in (5, 6, 7, 8)],
                                     lines[:2] + ["^C", ""])
                    self.assertEqual(lines[:2], dos.BANNERS[program][:2])
                    self.assertFalse(os.path.exists(self.path(written)))
                elif point == "dos-exit":
                    # DOS ends the program before its first write to the output, behind its back.
                    self.assertEqual(len(lines), 4)
                    self.assertEqual(self.read(written), b"")
                else:
                    # DOS's Ctrl-C ends the program in its first write to the output, or that write fails;
                    # what had been handed on stays, as after any failed write. tagprg flushes each
                    # index line at once, the other two write these small texts whole at the close.
                    self.assertEqual(len(lines), 4)
                    whole = examples.expected_output(program, expected)
                    handed = whole[:whole.index(b"\r\n") + 2] if program == "tagprg" else whole
                    self.assertEqual(self.read(written), handed)

if __name__ == "__main__":
    dos.main(needs=[runner.Need(missing_break_builds)])

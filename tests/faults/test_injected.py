"""Faults injected with libfiu into the libc calls the programs make: each
open, read, write and close of a run fails in turn, once, with EIO, ENOSPC or
EINTR, and the run must stop with the number the error maps to, or go on
unharmed where the failure does not touch a file of the program's.

fiu-run 1.1 wraps open, read, write and close, but not openat, lseek, fstat or
getdents64: those serve the case-blind lookup and the seeks of tagprg, and
test_refused.py reaches the seeks with a real error instead.
"""

import errno
import os

from support import runner
import faults_support as faults
from faults_support import READING, WRITING, OTHER

MOST_CALLS = 1000  # far more than any of these runs makes; a sweep beyond it has lost its way

# The large inputs, but an index of 9 tags rather than 47, so that every call can fail in turn within seconds.
SWEPT = [(program, program.make_input() if program.name != "tagprg" else faults.tagged_index(9))
         for program in faults.PROGRAMS]
# sdfout once more on a table of short records, many lines to each host buffer, and fldprg on a
# table whose descriptors after a character field with a decimal byte it reads twice.
NARROW = [(faults.PROGRAMS[0], faults.narrow_table())]
REREAD = [(faults.PROGRAMS[1], faults.wide_table(reread=True))]


class InjectedFaultTest(faults.FaultTest):
    def run_under_fiu(self, program, commands, seed=None):
        """Runs `program` on t with the fiu `commands`, from no output file."""
        output = self.output_path(program)
        if os.path.lexists(output):
            os.remove(output)
        launcher, env = faults.fiu_launch(program.path, commands, seed)
        return self.convert(program, launcher=launcher, env=env)

    def fail_once(self, program, point, err, n):
        commands, seed = faults.failing_call(point, err, n)
        return self.run_under_fiu(program, commands, seed)

    def assertNotFound(self, result, program, baseline):
        self.assertEqual((result.status, result.stdout), (0, b""))
        self.assertEqual(result.lines, baseline.banner + ["t" + program.input_extension + " not found"])
        self.assertIsNone(self.output_of(program), "an output was created")

    def test_every_read_failing(self):
        def check(program, data, baseline):
            counts = set()
            for err in (errno.EIO, errno.ENOSPC):
                n = 1
                while True:
                    with self.subTest(program.name, err=errno.errorcode[err], read=n):
                        result = self.fail_once(program, "read", err, n)
                        if result.status == 0:
                            # No nth read: the run is over, and must be whole.
                            self.assertUndisturbed(result, program, baseline)
                            break
                        self.assertStopped(result, faults.number_for(err, READING), baseline)
                        output = self.output_of(program)
                        expected = program.after_failed_read(data, baseline.output, n)
                        if expected is None:
                            self.assertPrefix(output, baseline.output)
                        else:
                            self.assertEqual(output, expected)
                    n += 1
                    self.assertLess(n, MOST_CALLS)
                counts.add(n - 1)
            self.assertEqual(len(counts), 1, counts)
            reads = counts.pop()
            if program.input_extension == ".dbf":
                self.assertEqual(reads, program.reads(data))
            for n in range(1, reads + 1):
                with self.subTest(program.name, err="EINTR", read=n):
                    self.assertUndisturbed(self.fail_once(program, "read", errno.EINTR, n), program, baseline)
        self.for_each_program(check, SWEPT + NARROW + REREAD)

    def test_every_write_failing(self):
        def check(program, data, baseline):
            ends = program.write_ends(baseline.output)
            # The banner lines, the output's own writes, the completion line, then nothing.
            plan = ["line"] * faults.BANNER_LINES + ["output"] * len(ends) + ["line", None]
            for err in (errno.EIO, errno.ENOSPC, errno.EINTR):
                for n, what in enumerate(plan, 1):
                    with self.subTest(program.name, err=errno.errorcode[err], write=n, of=what):
                        result = self.fail_once(program, "write", err, n)
                        output = self.output_of(program)
                        if err == errno.EINTR or what is None:
                            self.assertUndisturbed(result, program, baseline)
                        elif what == "line":
                            # The display is no file of the program's: one line is lost, and nothing else.
                            lost = n - 1 if n <= faults.BANNER_LINES else len(baseline.lines) - 1
                            self.assertEqual((result.status, result.stdout), (0, b""))
                            self.assertEqual(result.lines, baseline.lines[:lost] + baseline.lines[lost + 1:])
                            self.assertEqual(output, baseline.output)
                        else:
                            # The stop pushes the write-behind again, and now it goes through.
                            self.assertStopped(result, faults.number_for(err, WRITING), baseline)
                            self.assertEqual(output, baseline.output[:ends[n - faults.BANNER_LINES - 1]])
        self.for_each_program(check, SWEPT + NARROW)

    def test_every_open_failing(self):
        # The terminal (absent here, so the console falls back to stderr anyway), the input, the output.
        plan = ["terminal", "input", "output", None]

        def check(program, data, baseline):
            for err in (errno.EIO, errno.ENOSPC, errno.EINTR):
                for n, what in enumerate(plan, 1):
                    with self.subTest(program.name, err=errno.errorcode[err], open=n, of=what):
                        result = self.fail_once(program, "open", err, n)
                        if err == errno.EINTR or what in ("terminal", None):
                            self.assertUndisturbed(result, program, baseline)
                        elif what == "input":
                            # Any failure to open the input is reported as not found, by design.
                            self.assertNotFound(result, program, baseline)
                        else:
                            self.assertStopped(result, faults.number_for(err, OTHER), baseline)
                            self.assertIsNone(self.output_of(program))
        self.for_each_program(check, SWEPT + NARROW)

    def test_every_close_failing(self):
        # Every program closes its input before its output.
        plan = [("input", READING), ("output", WRITING), (None, None)]

        def check(program, data, baseline):
            for err in (errno.EIO, errno.ENOSPC, errno.EINTR):
                for n, (what, doing) in enumerate(plan, 1):
                    with self.subTest(program.name, err=errno.errorcode[err], close=n, of=what):
                        result = self.fail_once(program, "close", err, n)
                        if err == errno.EINTR or what is None:
                            # close(2) has let the descriptor go even when interrupted; it is not retried.
                            self.assertUndisturbed(result, program, baseline)
                            continue
                        self.assertStopped(result, faults.number_for(err, doing), baseline)
                        expected = program.after_input_closed(baseline.output) if what == "input" else baseline.output
                        self.assertEqual(self.output_of(program), expected)
        self.for_each_program(check, SWEPT + NARROW)

    def test_faults_that_never_clear(self):
        def check(program, data, baseline):
            with self.subTest(program.name, fault="every read"):
                result = self.run_under_fiu(program, [f"enable name=posix/io/rw/read,failinfo={errno.EIO}"])
                self.assertStopped(result, 161, baseline)
                self.assertEqual(self.output_of(program), b"")
            with self.subTest(program.name, fault="every write"):
                # Not even the message gets out, nor the console lines; the status still tells.
                result = self.run_under_fiu(program, [f"enable name=posix/io/rw/write,failinfo={errno.EIO}"])
                self.assertEqual((result.status, result.stdout, result.lines), (160, b"", []))
                self.assertEqual(self.output_of(program), b"")
        self.for_each_program(check, SWEPT + NARROW)

    def test_short_reads_and_writes_change_nothing(self):
        def check(program, data, baseline):
            for points in (["read"], ["write"], ["read", "write"]):
                with self.subTest(program.name, short=points):
                    # Each call asks for a random part of what it was asked for.
                    commands = [f"enable name={faults.FIU_POINTS[p]}/reduce" for p in points]
                    self.assertUndisturbed(self.run_under_fiu(program, commands), program, baseline)
        self.for_each_program(check, [(program, program.make_input()) for program in faults.PROGRAMS] + NARROW)


if __name__ == "__main__":
    runner.main(needs=[faults.FIU])

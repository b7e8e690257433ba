"""The programs' screen in a real terminal emulator: each program runs on a
pseudo-terminal as its controlling terminal, and python3-pyte replays what it
wrote onto an emulated screen.
"""

import fcntl
import os
import pty
import re
import select
import signal
import struct
import subprocess
import termios
import time

from support import dbfbuild, examples, mdxbuild, places, process, programs, runner, wine

try:
    import pyte
except ImportError:
    pyte = None

# The column of each program's not-found line.
NOT_FOUND_COLUMNS = {"sdfout": 5, "tagprg": 5, "fldprg": 1}


# The locales every Debian system has: ASCII alone, and UTF-8.
C_LOCALE = "C"
UTF8_LOCALE = "C.UTF-8"


class Terminal:
    """A program started on a pty of `columns` x `rows`, with the screen it draws.

    `argv` starts through the tests' launcher (wine, for the Windows build) unless `launched` says it
    already names the launcher itself. The program runs in `locale` (LC_ALL), and the terminal reads its
    bytes as UTF-8, or with `utf8` false as Latin-1, byte by byte, as `xterm +u8` does.
    """

    def __init__(self, argv, cwd, columns=80, rows=25, launched=False, locale=UTF8_LOCALE, utf8=True):
        self.screen = pyte.Screen(columns, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.stream.use_utf8 = utf8
        if not launched:
            argv = process.command_line(argv[0], argv[1:])
        self.raw = b""  # every byte drawn, for what the emulated screen does not keep
        environment = dict(os.environ, LC_ALL=locale)
        self.pid, self.master = pty.fork()
        if self.pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
                os.chdir(cwd)
                os.execve(argv[0], argv, environment)
            finally:
                os._exit(127)
        self.status = None

    def pump(self, timeout=0.2):
        """Feeds what the program wrote within `timeout` to the screen; False at the end of output."""
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return True
        try:
            data = os.read(self.master, 4096)
        except OSError:
            return False
        if not data:
            return False
        self.stream.feed(data)
        self.raw += data
        return True

    def wait_for(self, predicate, seconds=20):
        deadline = time.monotonic() + seconds
        while not predicate():
            if time.monotonic() > deadline:
                raise AssertionError("screen never showed what was expected:\n" + "\n".join(self.rows()))
            if not self.pump():
                break
        return predicate()

    def finish(self, seconds=30):
        """The program's exit status, once it has ended and all it wrote is on the screen; a program still
        running after `seconds` is killed, and fails the test."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and self.pump():
            pass
        while True:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() > deadline:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
                os.close(self.master)
                raise AssertionError(f"the program still ran after {seconds} s:\n" + "\n".join(self.rows()))
            time.sleep(0.05)
        os.close(self.master)
        self.status = os.waitstatus_to_exitcode(status)
        return self.status

    def rows(self):
        return self.screen.display

    def row(self, number):
        """Row `number`, 1-based, with trailing blanks removed."""
        return self.screen.display[number - 1].rstrip()


PYTE = runner.Need(lambda: None if pyte else "python3-pyte is not installed (apt-get install python3-pyte)")


class ScreenTest(process.FolderTest):
    def programs(self):
        found = {}
        for name in NOT_FOUND_COLUMNS:
            path = os.environ.get(name.upper())
            if path:
                found[name] = path
        if not found:
            self.skipTest("no program paths set; run the tests through ctest")
        return found

    def banner(self, name):
        # A screen shows no trailing blank, so the fourth line's final blank is not seen here.
        return [line.rstrip(" ") for line in programs.BY_NAME[name].banner]

    def test_banner_and_not_found_line(self):
        for name, path in self.programs().items():
            with self.subTest(name):
                column = NOT_FOUND_COLUMNS[name]
                terminal = Terminal([path, "missing"], self.folder)
                self.assertEqual(terminal.finish(), 0)
                self.assertEqual([terminal.row(r) for r in range(1, 5)], [""] * 4)
                self.assertEqual([terminal.row(r) for r in range(5, 9)], self.banner(name))
                self.assertEqual(terminal.row(9), "")
                self.assertEqual(terminal.row(10), " " * (column - 1) + programs.BY_NAME[name].not_found("missing"))

    def test_banner_only_without_a_name(self):
        for name, path in self.programs().items():
            with self.subTest(name):
                terminal = Terminal([path], self.folder)
                self.assertEqual(terminal.finish(), 0)
                self.assertEqual([terminal.row(r) for r in range(5, 9)], self.banner(name))
                self.assertEqual([terminal.row(r) for r in range(9, 26)], [""] * 17)

    def test_completion_line_of_every_program(self):
        for name, path in self.programs().items():
            with self.subTest(name):
                file = programs.BY_NAME[name].example
                base = os.path.splitext(file)[0]
                with open(os.path.join(places.SOURCE, "examples", file), "rb") as f:
                    self.write(file, f.read())
                terminal = Terminal([path, base], self.folder)
                self.assertEqual(terminal.finish(), 0)
                self.assertEqual([terminal.row(r) for r in range(5, 9)], self.banner(name))
                self.assertEqual([terminal.row(9), terminal.row(10), terminal.row(11)],
                                 ["", programs.BY_NAME[name].completion(base), ""])

    def sdfout(self):
        path = self.programs().get("sdfout")
        if path is None:
            self.skipTest("sdfout is not built")
        return path

    def test_the_word_on_what_was_left_out_is_the_next_line(self):
        twice = dbfbuild.table([("ID", "C", 5, 0), ("Id", "C", 5, 0)], [])
        long_base = "b" * 29  # the word then fills its row exactly
        completion = "A dBASE Program file (type .PRG) has been written to "
        cases = [
            ("fldprg", "t.dbf", twice, "t", [completion + "t.DBS", "1 of 2 fields is left out: see the comments in t.DBS"]),
            ("fldprg", "my parts.dbf", twice, "my parts",
             [completion + "my parts.DBS", "The table name cannot be typed in dBASE IV: see my parts.DBS"]),
            ("fldprg", long_base + ".dbf", twice, long_base,
             [(completion + long_base + ".DBS")[:80], (completion + long_base + ".DBS")[80:],
              f"1 of 2 fields is left out: see the comments in {long_base}.DBS"]),
            ("tagprg", "t.mdx", mdxbuild.index([mdxbuild.Tag("A&&B", "KEY1"), mdxbuild.Tag("C", "KEY2")]), "t",
             [completion + "t.idx", "1 of 2 tags is left out: see the comments in t.idx"]),
        ]
        programs = self.programs()
        for name, file, data, base, rows in cases:
            if name not in programs:
                continue
            with self.subTest(name=name, base=base):
                self.write(file, data)
                terminal = Terminal([programs[name], base], self.folder)
                self.assertEqual(terminal.finish(), 0)
                self.assertEqual([terminal.row(r) for r in range(10, 11 + len(rows))], rows + [""])

    @runner.only_on("windows", "named pipes are Windows' own; the test above waits on Linux's FIFOs")
    def test_one_break_ends_a_wait_on_a_named_pipe(self):
        # The other end gives the table's first 250 bytes, then nothing: the program waits in a read.
        self.write("parts.dbf", examples.parts())
        pipes = f"dbconv-wait-{os.getpid()}"
        other_end = subprocess.Popen(process.command_line(os.environ["DBCONV_NAMED_PIPES"], [pipes, "parts.dbf", "250"]),
                                     cwd=self.folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        try:
            self.assertEqual(other_end.stdout.readline().strip(), b"ready")
            terminal = Terminal([self.sdfout(), "\\\\.\\pipe\\" + pipes], self.folder)
            terminal.wait_for(lambda: terminal.row(8).startswith("SYNTAX:"))
            time.sleep(1)  # the program waits
            self.type_break(terminal)
            self.assertEqual(terminal.finish(seconds=10), 255)
            self.assertEqual([terminal.row(r) for r in (10, 11)], ["", ""])
            self.assertNotIn("^C", "\n".join(terminal.rows()))
        finally:
            other_end.kill()
            other_end.wait()

    def test_a_break_during_the_conversion_waits_for_the_word_on_what_was_left_out(self):
        # fldprg writes its script into a FIFO that the test holds full: 2000 fields, of which the last one
        # finds the type-ahead full; ampersands make the lines long, so that the script is more than a pipe holds.
        fldprg = self.programs().get("fldprg")
        if fldprg is None:
            self.skipTest("fldprg is not built")
        fields = [(f"&&&&&&{i:04d}", "C", 10, 0) for i in range(2000)]
        self.write("big.dbf", dbfbuild.table(fields, []))
        os.mkfifo(self.path("big.dbs"))
        fifo = os.open(self.path("big.dbs"), os.O_RDONLY | os.O_NONBLOCK)
        terminal = Terminal([fldprg, "big"], self.folder)
        select.select([fifo], [], [], 20)
        time.sleep(0.5)
        self.type_break(terminal)
        time.sleep(0.5)
        script = self.drain(fifo)
        self.assertEqual(terminal.finish(), 255)
        self.assertGreater(len(script), 65536)
        self.assertEqual([terminal.row(r) for r in (10, 11, 12)],
                         ["A dBASE Program file (type .PRG) has been written to big.DBS",
                          "1 of 2000 fields is left out: see the comments in big.DBS", "^C"])

    def test_long_completion_line_wraps_to_row_11(self):
        base = "b" * 30
        self.write(base + ".dbf", examples.parts())
        terminal = Terminal([self.sdfout(), base], self.folder)
        self.assertEqual(terminal.finish(), 0)
        line = "A DBF compatible text file of type sdf has been written to " + base + ".ASC"
        self.assertEqual(terminal.row(10), line[:80])
        self.assertEqual(terminal.row(11), line[80:])
        self.assertEqual(terminal.screen.cursor.y + 1, 12)  # the line end moved on from row 11

    def not_found_rows(self, name, rows=2, **terminal):
        """sdfout's not-found line for the base name `name` (bytes), from row 10, as `rows` rows; asserts the
        run ended with status 0, the banner stands, the row after is empty and the title and colours are
        as they were."""
        terminal = Terminal([self.sdfout(), name], self.folder, **terminal)
        self.assertEqual(terminal.finish(), 0)
        self.assertEqual([terminal.row(r) for r in range(5, 9)], self.banner("sdfout"))
        self.assertEqual(terminal.row(9), "")
        self.assertEqual(terminal.row(10 + rows), "")
        self.assertEqual(terminal.screen.title, "")
        self.assertEqual({cell.fg for row in terminal.screen.buffer.values() for cell in row.values()}, {"default"})
        return [terminal.row(r) for r in range(10, 10 + rows)], terminal.raw

    # OSC 0 would set the title, CSI 31 m turn the text red and CSI 2 J clear the screen; LF, BS and DEL
    # move the cursor or rub out. Their C1 forms: the bytes 9Dh (OSC), 9Ch (ST) and 9Bh (CSI) to a
    # terminal that reads Latin-1, U+009D, U+009C and U+009B to one that reads UTF-8.
    C0 = "\x1b]0;PWNED\x07\x1b[2J\x1b[31mX\nY\bZ\x7f"
    C0_SHOWN = "?]0;PWNED??[2J?[31mX?Y?Z?"
    C1 = "\x9d0;PWNED\x9cA\x9b2J\x9b31mRED"
    C1_SHOWN = "?0;PWNED?A?2J?31mRED"

    @runner.not_on("windows", "a Windows console goes by its output code page, not the locale")
    def test_what_a_terminal_would_act_on_is_shown_as_question_marks_in_either_locale(self):
        cases = [
            (C_LOCALE, False, self.C0.encode(), self.C0_SHOWN),
            (UTF8_LOCALE, True, self.C0.encode(), self.C0_SHOWN),
            (C_LOCALE, False, self.C1.encode("latin-1"), self.C1_SHOWN),
            (UTF8_LOCALE, True, self.C1.encode(), self.C1_SHOWN),
            # The C locale knows ASCII alone: each byte above 7Fh is no character of it.
            (C_LOCALE, True, "caf\u00e9 \u8868".encode(), "caf?? ???"),
            (C_LOCALE, False, b"caf\xe9", "caf?"),
            # In UTF-8 each byte of a sequence that is none is shown so: a lead byte without its
            # continuation, a stray continuation, an overlong form, a surrogate, a byte UTF-8 never has.
            (UTF8_LOCALE, True, b"\xc3(\x82x\xc0\xaf\xed\xa0\x80\xff" + "\u00e9".encode(), "?(?x??????\u00e9"),
        ]
        for locale, utf8, name, shown in cases:
            with self.subTest(locale=locale, name=name):
                rows, raw = self.not_found_rows(name, locale=locale, utf8=utf8)
                self.assertEqual(rows, ["    " + shown + ".dbf not found", ""])
                for sequence in (b"\x1b]", b"\x07", b"\x08", b"\x7f", b"\x9b", b"\x9d", b"\xc2\x9b", b"\xc2\x9d"):
                    self.assertNotIn(sequence, raw)

    @runner.only_on("windows", "a console's output code page is Windows' own")
    def test_what_the_console_s_code_page_maps_to_a_control_is_shown_as_a_question_mark(self):
        # The name reaches the program in the ANSI code page, 1252, where U+009D (C1's OSC) is the byte 9Dh.
        # Code page 437, the console's own, draws that byte as the letter yen; 1252 maps it to U+009D, which
        # wine's console would hand the terminal. C0 is a control in either.
        name = "\x9d0;PWNED\x07A\x1b[31mRED"
        for page, shown in (("437", "\u00a50;PWNED?A?[31mRED"), ("1252", "?0;PWNED?A?[31mRED")):
            with self.subTest(page=page):
                command = wine.cmd(f"chcp {page} >nul & {self.sdfout()} {name}")
                terminal = Terminal(command, self.folder, launched=True)
                self.assertEqual(terminal.finish(), 0)
                self.assertEqual(terminal.row(10), "    " + shown + ".dbf not found")
                self.assertEqual(terminal.screen.title, "")
                self.assertNotIn(b"\xc2\x9d", terminal.raw)

    @runner.not_on("windows", "a Windows console goes by its output code page, not the locale")
    def test_a_character_takes_the_columns_its_width_gives_and_the_line_wraps_before_one_that_does_not_fit(self):
        # The not-found line starts in column 5, after 4 blanks.
        wide = "\u8868"  # a CJK ideograph: two columns
        cases = [
            ("b" * 75 + "\u00e9", ["b" * 75 + "\u00e9", ".dbf not found"]),
            ("b" * 76 + "\u00e9", ["b" * 76, "\u00e9.dbf not found"]),
            ("\u00e9" * 80, ["\u00e9" * 76, "\u00e9" * 4 + ".dbf not found"]),
            ("\u20ac" * 77, ["\u20ac" * 76, "\u20ac.dbf not found"]),
            # A wide character in the last two columns, and one that would start in the last.
            ("b" * 74 + wide, ["b" * 74 + wide, ".dbf not found"]),
            ("b" * 75 + wide, ["b" * 75, wide + ".dbf not found"]),
            (wide * 80, [wide * 38, wide * 40, wide * 2 + ".dbf not found"]),
            # A combining mark takes no column: the letter after it still fits the row (e and the
            # acute, which the terminal keeps as the one character \u00e9).
            ("b" * 74 + "e\u0301x", ["b" * 74 + "\u00e9x", ".dbf not found"]),
        ]
        for base, rows in cases:
            with self.subTest(base=base):
                shown, _ = self.not_found_rows(base.encode(), rows=len(rows))
                self.assertEqual(shown, ["    " + rows[0]] + rows[1:])

    def test_small_screen_ignores_row_10_and_scrolls(self):
        # On a screen of 9 rows row 10 does not exist: the line follows the banner and the screen scrolls.
        self.write("parts.dbf", examples.parts())
        terminal = Terminal([self.sdfout(), "parts"], self.folder, rows=9)
        self.assertEqual(terminal.finish(), 0)
        self.assertEqual([terminal.row(r) for r in range(4, 8)], self.banner("sdfout"))
        self.assertEqual(terminal.row(8), "A DBF compatible text file of type sdf has been written to parts.ASC")
        self.assertEqual(terminal.row(9), "")

    # Linux cannot read a cell's colours; Windows can, as DOS could.
    @runner.only_on("windows", "only a Windows console tells the colours of a cell")
    def test_colours_of_the_cell_under_the_cursor_without_blinking(self):
        # cmd's COLOR 9E: yellow on light blue, whose intensity bit is DOS's blinking bit (0x80).
        command = wine.cmd("color 9E & " + self.sdfout() + " missing")
        terminal = Terminal(command, self.folder, launched=True)
        self.assertEqual(terminal.finish(), 0)
        self.assertEqual(terminal.row(10), "    missing.dbf not found")
        # The console draws with SGR codes: 104 is light blue behind, 44 blue, 93 yellow in front.
        backgrounds = re.findall(rb"\x1b\[(?:4|10)\dm", terminal.raw)
        self.assertEqual(backgrounds[-2:], [b"\x1b[104m", b"\x1b[44m"])
        self.assertEqual(re.findall(rb"\x1b\[(?:3|9)\dm", terminal.raw)[-1:], [b"\x1b[93m"])

    def start_on_output_fifo(self):
        """sdfout exporting a regular table into a FIFO that the test drains, so that the test decides when
        the conversion may go on: more than a pipe and the write-behind hold, so that the program waits for
        the test in the middle of the export, in a write, which holds a break until it is done.
        """
        lines = [b"%07d" % i + b"x" * 192 for i in range(6000)]
        self.write("slow.dbf", dbfbuild.table([("LINE", "C", 199, 0)], [(" ", [line]) for line in lines]))
        os.mkfifo(self.path("slow.asc"))
        # Open first, so that the program's own open does not wait for a reader.
        fifo = os.open(self.path("slow.asc"), os.O_RDONLY | os.O_NONBLOCK)
        terminal = Terminal([self.sdfout(), "slow"], self.folder)
        terminal.wait_for(lambda: terminal.row(8).startswith("SYNTAX:"))
        select.select([fifo], [], [], 20)  # the first bytes: the export is under way
        return terminal, fifo, b"".join(line + b"\r\n" for line in lines)

    @staticmethod
    def drain(fifo):
        os.set_blocking(fifo, True)
        output = b""
        while chunk := os.read(fifo, 65536):
            output += chunk
        os.close(fifo)
        return output

    @staticmethod
    def type_break(terminal):
        """Ctrl-C typed at the terminal: SIGINT on Linux, a CTRL_C_EVENT under wine."""
        # The terminal's own echo of a typed ^C would stand on the screen beside the program's.
        attributes = termios.tcgetattr(terminal.master)
        attributes[3] &= ~(termios.ECHO | termios.ECHOCTL)
        termios.tcsetattr(terminal.master, termios.TCSANOW, attributes)
        os.write(terminal.master, b"\x03")

    def breaks_during_the_export(self, count):
        """`count` breaks typed while sdfout exports into a FIFO, each followed by a little of the export
        read, so that the write that waits for it ends and lets the break in; returns the terminal, the
        output and the whole export."""
        terminal, fifo, whole = self.start_on_output_fifo()
        output = b""
        for _ in range(count):
            self.type_break(terminal)
            time.sleep(0.5)
            if select.select([fifo], [], [], 20)[0]:
                output += os.read(fifo, 65536)
            time.sleep(0.5)
        output += self.drain(fifo)
        self.assertEqual(terminal.finish(), 255)
        return terminal, output, whole

    def test_break_during_conversion_shows_after_the_completion_line(self):
        terminal, output, whole = self.breaks_during_the_export(1)
        self.assertEqual(terminal.row(10), "A DBF compatible text file of type sdf has been written to slow.ASC")
        self.assertEqual(terminal.row(11), "^C")
        self.assertEqual(output, whole)

    def test_second_break_ends_the_program_at_once(self):
        terminal, output, whole = self.breaks_during_the_export(2)
        self.assertEqual(terminal.row(10), "")
        self.assertNotIn("^C", "\n".join(terminal.rows()))
        # The write-behind bytes were pushed, and nothing twice: a clean prefix, short of the whole.
        self.assertLess(len(output), len(whole))
        self.assertEqual(output, whole[:len(output)])

    @runner.not_on("windows", "wine reads an empty FIFO as ended and gives no break in a FIFO's open; "
                           "the test of a named pipe below is Windows' wait")
    def test_one_break_ends_a_wait_on_a_fifo(self):
        table = examples.parts()
        cases = [
            ("the open of a table that no one writes", True, False, False),
            # The program's open waits for the test's, which then writes the first bytes and nothing more.
            ("a read of a table whose writer has gone quiet", True, False, True),
            ("the open of an output that no one reads", False, True, False),
        ]
        for what, table_fifo, output_fifo, writes in cases:
            with self.subTest(what):
                for name in ("w.dbf", "w.asc"):
                    if os.path.lexists(self.path(name)):
                        os.remove(self.path(name))
                if table_fifo:
                    os.mkfifo(self.path("w.dbf"))
                else:
                    self.write("w.dbf", table)
                if output_fifo:
                    os.mkfifo(self.path("w.asc"))
                terminal = Terminal([self.sdfout(), "w"], self.folder)
                terminal.wait_for(lambda: terminal.row(8).startswith("SYNTAX:"))
                writer = os.open(self.path("w.dbf"), os.O_WRONLY) if writes else None
                if writer is not None:
                    os.write(writer, table[:250])
                time.sleep(0.5)  # the program waits
                self.type_break(terminal)
                self.assertEqual(terminal.finish(seconds=5), 255)
                if writer is not None:
                    os.close(writer)
                self.assertEqual([terminal.row(r) for r in (10, 11)], ["", ""])
                self.assertNotIn("^C", "\n".join(terminal.rows()))


if __name__ == "__main__":
    runner.main(needs=[PYTE])

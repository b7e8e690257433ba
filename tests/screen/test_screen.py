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
import sys
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import e2e_support as e2e  # noqa: E402
import dbfbuild  # noqa: E402
import make_examples  # noqa: E402

try:
    import pyte
except ImportError:
    pyte = None

PROFILES = {
    # program: (input extension, line 2, line 3 lead, not-found column, completion text, completion extension)
    "sdfout": (".dbf", "This module translates .DBF data into ASCII text file     dbfile.ASC", " " * 54, 5,
               "A DBF compatible text file of type sdf has been written to ", ".ASC"),
    "tagprg": (".mdx", "This module translates the .MDX TAGS definition to a .PRG compatible",
               "text file named filename.IDX" + " " * 26, 5,
               "A dBASE Program file (type .PRG) has been written to ", ".idx"),
    "fldprg": (".dbf", "This module translates the .DBF file Structure to a .PRG compatible",
               "text file named filename.dbS" + " " * 25, 1,
               "A dBASE Program file (type .PRG) has been written to ", ".DBS"),
}


class Terminal:
    """A program started on a pty of `columns` x `rows`, with the screen it draws.

    `argv` starts through the tests' launcher (wine, for the Windows build) unless `launched` says it
    already names the launcher itself.
    """

    def __init__(self, argv, cwd, columns=80, rows=25, launched=False):
        self.screen = pyte.Screen(columns, rows)
        self.stream = pyte.ByteStream(self.screen)
        if not launched:
            argv = e2e.command_line(argv[0], argv[1:])
        self.raw = b""  # every byte drawn, for what the emulated screen does not keep
        self.pid, self.master = pty.fork()
        if self.pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
                os.chdir(cwd)
                os.execv(argv[0], argv)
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
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and self.pump():
            pass
        _, status = os.waitpid(self.pid, 0)
        os.close(self.master)
        self.status = os.waitstatus_to_exitcode(status)
        return self.status

    def rows(self):
        return self.screen.display

    def row(self, number):
        """Row `number`, 1-based, with trailing blanks removed."""
        return self.screen.display[number - 1].rstrip()


PYTE = e2e.Need(lambda: None if pyte else "python3-pyte is not installed (apt-get install python3-pyte)")


class ScreenTest(e2e.FolderTest):
    def programs(self):
        found = {}
        for name in PROFILES:
            path = os.environ.get(name.upper())
            if path:
                found[name] = path
        if not found:
            self.skipTest("no program paths set; run the tests through ctest")
        return found

    def banner(self, name):
        _, line2, lead, _, _, _ = PROFILES[name]
        # A screen shows no trailing blank, so the fourth line's final blank is not seen here.
        return [e2e.CREDIT_LINE, line2, lead + e2e.NOTICE, f"SYNTAX:  C>{name} filename"]

    def test_banner_and_not_found_line(self):
        for name, path in self.programs().items():
            with self.subTest(name):
                ext, _, _, column, _, _ = PROFILES[name]
                terminal = Terminal([path, "missing"], self.folder)
                self.assertEqual(terminal.finish(), 0)
                self.assertEqual([terminal.row(r) for r in range(1, 5)], [""] * 4)
                self.assertEqual([terminal.row(r) for r in range(5, 9)], self.banner(name))
                self.assertEqual(terminal.row(9), "")
                self.assertEqual(terminal.row(10), " " * (column - 1) + "missing" + ext + " not found")

    def test_banner_only_without_a_name(self):
        for name, path in self.programs().items():
            with self.subTest(name):
                terminal = Terminal([path], self.folder)
                self.assertEqual(terminal.finish(), 0)
                self.assertEqual([terminal.row(r) for r in range(5, 9)], self.banner(name))
                self.assertEqual([terminal.row(r) for r in range(9, 26)], [""] * 17)

    def test_completion_line_of_every_program(self):
        examples = {"sdfout": ("parts.dbf", "parts"), "tagprg": ("parts.mdx", "parts"), "fldprg": ("staff.dbf", "staff")}
        for name, path in self.programs().items():
            with self.subTest(name):
                file, base = examples[name]
                with open(os.path.join(e2e.SOURCE, "examples", file), "rb") as f:
                    self.write(file, f.read())
                terminal = Terminal([path, base], self.folder)
                self.assertEqual(terminal.finish(), 0)
                _, _, _, _, text, extension = PROFILES[name]
                self.assertEqual([terminal.row(r) for r in range(5, 9)], self.banner(name))
                self.assertEqual([terminal.row(9), terminal.row(10), terminal.row(11)],
                                 ["", text + base + extension, ""])

    def sdfout(self):
        path = self.programs().get("sdfout")
        if path is None:
            self.skipTest("sdfout is not built")
        return path

    def test_long_completion_line_wraps_to_row_11(self):
        base = "b" * 30
        self.write(base + ".dbf", make_examples.parts())
        terminal = Terminal([self.sdfout(), base], self.folder)
        self.assertEqual(terminal.finish(), 0)
        line = "A DBF compatible text file of type sdf has been written to " + base + ".ASC"
        self.assertEqual(terminal.row(10), line[:80])
        self.assertEqual(terminal.row(11), line[80:])
        self.assertEqual(terminal.screen.cursor.y + 1, 12)  # the line end moved on from row 11

    def test_a_name_s_control_bytes_reach_the_terminal_as_question_marks(self):
        # OSC 0 would set the title, CSI 31 m turn the text red, LF and BS move the cursor.
        hostile = "\x1b]0;PWNED\x07\x1b[31mX\nY\bZ"
        terminal = Terminal([self.sdfout(), hostile], self.folder)
        self.assertEqual(terminal.finish(), 0)
        self.assertEqual(terminal.row(10), "    ?]0;PWNED??[31mX?Y?Z.dbf not found")
        self.assertEqual([terminal.row(r) for r in (9, 11)], ["", ""])
        self.assertEqual(terminal.screen.title, "")
        self.assertEqual({cell.fg for cell in terminal.screen.buffer[9].values()}, {"default"})
        for sequence in (b"\x1b]", b"\x07", b"\x08", b"\x1b[31m"):
            self.assertNotIn(sequence, terminal.raw)

    @e2e.not_on("windows", "a Windows console draws each byte of a name in a column of its own")
    def test_a_utf8_character_is_one_column_and_never_cut_where_the_line_wraps(self):
        # The not-found line starts in column 5: 4 blanks, 75 bytes, then a two-byte character in column 80
        # or 81; and 25 two-byte characters take 25 columns.
        cases = [("b" * 75 + "\u00e9", "b" * 75 + "\u00e9", ".dbf not found"),
                 ("b" * 76 + "\u00e9", "b" * 76, "\u00e9.dbf not found"),
                 ("\u00e9" * 80, "\u00e9" * 76, "\u00e9" * 4 + ".dbf not found"),
                 ("\u20ac" * 77, "\u20ac" * 76, "\u20ac.dbf not found")]
        for base, row10, row11 in cases:
            with self.subTest(base=base):
                terminal = Terminal([self.sdfout(), base], self.folder)
                self.assertEqual(terminal.finish(), 0)
                self.assertEqual(terminal.row(10), "    " + row10)
                self.assertEqual(terminal.row(11), row11)
                self.assertEqual(terminal.row(12), "")

    def test_small_screen_ignores_row_10_and_scrolls(self):
        # On a screen of 9 rows row 10 does not exist: the line follows the banner and the screen scrolls.
        self.write("parts.dbf", make_examples.parts())
        terminal = Terminal([self.sdfout(), "parts"], self.folder, rows=9)
        self.assertEqual(terminal.finish(), 0)
        self.assertEqual([terminal.row(r) for r in range(4, 8)], self.banner("sdfout"))
        self.assertEqual(terminal.row(8), "A DBF compatible text file of type sdf has been written to parts.ASC")
        self.assertEqual(terminal.row(9), "")

    # Linux cannot read a cell's colours; Windows can, as DOS could.
    @e2e.only_on("windows", "only a Windows console tells the colours of a cell")
    def test_colours_of_the_cell_under_the_cursor_without_blinking(self):
        # cmd's COLOR 9E: yellow on light blue, whose intensity bit is DOS's blinking bit (0x80).
        command = [os.environ["DBCONV_LAUNCHER"], "cmd", "/c", "color 9E & " + self.sdfout() + " missing"]
        terminal = Terminal(command, self.folder, launched=True)
        self.assertEqual(terminal.finish(), 0)
        self.assertEqual(terminal.row(10), "    missing.dbf not found")
        # The console draws with SGR codes: 104 is light blue behind, 44 blue, 93 yellow in front.
        backgrounds = re.findall(rb"\x1b\[(?:4|10)\dm", terminal.raw)
        self.assertEqual(backgrounds[-2:], [b"\x1b[104m", b"\x1b[44m"])
        self.assertEqual(re.findall(rb"\x1b\[(?:3|9)\dm", terminal.raw)[-1:], [b"\x1b[93m"])

    def start_on_fifo(self):
        """sdfout reading a FIFO, so that the test decides when the conversion may go on."""
        os.mkfifo(self.path("slow.dbf"))
        terminal = Terminal([self.sdfout(), "slow"], self.folder)
        terminal.wait_for(lambda: terminal.row(8).startswith("SYNTAX:"))
        fifo = os.open(self.path("slow.dbf"), os.O_WRONLY)
        data = make_examples.parts()
        os.write(fifo, data[:250])
        time.sleep(0.2)
        return terminal, fifo, data[250:]

    def start_on_output_fifo(self):
        """sdfout writing into a FIFO that the test drains, so that the test decides when the conversion may go on.

        wine reads an empty FIFO as ended, so under wine the output is held rather than the input: more than a
        pipe and the write-behind hold, so that the program waits for the test in the middle of the export.
        """
        lines = [b"%07d" % i + b"x" * 192 for i in range(6000)]
        self.write("slow.dbf", dbfbuild.table([("LINE", "C", 199, 0)], [(" ", [line]) for line in lines]))
        os.mkfifo(self.path("slow.asc"))
        # Open first, so that the program's own open does not wait for a reader: wine gives no break there.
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

    def breaks_under_wine(self, count):
        """`count` breaks typed while sdfout exports into a FIFO; returns the terminal, the output and the whole export."""
        terminal, fifo, whole = self.start_on_output_fifo()
        # The terminal's own echo of a typed ^C would stand on the screen beside the program's.
        attributes = termios.tcgetattr(terminal.master)
        attributes[3] &= ~(termios.ECHO | termios.ECHOCTL)
        termios.tcsetattr(terminal.master, termios.TCSANOW, attributes)
        for _ in range(count):
            os.write(terminal.master, b"\x03")  # under wine a typed Ctrl-C becomes a CTRL_C_EVENT
            time.sleep(0.5)
        output = self.drain(fifo)
        self.assertEqual(terminal.finish(), 255)
        return terminal, output, whole

    def test_break_during_conversion_shows_after_the_completion_line(self):
        if e2e.windows_build():
            terminal, output, whole = self.breaks_under_wine(1)
            self.assertEqual(terminal.row(10), "A DBF compatible text file of type sdf has been written to slow.ASC")
            self.assertEqual(terminal.row(11), "^C")
            self.assertEqual(output, whole)
            return
        terminal, fifo, rest = self.start_on_fifo()
        os.kill(terminal.pid, signal.SIGINT)
        time.sleep(0.2)
        os.write(fifo, rest)
        os.close(fifo)
        self.assertEqual(terminal.finish(), 255)
        self.assertEqual(terminal.row(10), "A DBF compatible text file of type sdf has been written to slow.ASC")
        self.assertEqual(terminal.row(11), "^C")
        self.assertEqual(self.read("slow.asc"), make_examples_output())

    def test_second_break_ends_the_program_at_once(self):
        if e2e.windows_build():
            terminal, output, whole = self.breaks_under_wine(2)
            self.assertEqual(terminal.row(10), "")
            self.assertNotIn("^C", "\n".join(terminal.rows()))
            # The write-behind bytes were pushed, and nothing twice: a clean prefix, short of the whole.
            self.assertLess(len(output), len(whole))
            self.assertEqual(output, whole[:len(output)])
            return
        terminal, fifo, _ = self.start_on_fifo()
        os.kill(terminal.pid, signal.SIGINT)
        time.sleep(0.2)
        os.kill(terminal.pid, signal.SIGINT)
        self.assertEqual(terminal.finish(), 255)
        os.close(fifo)
        self.assertEqual(terminal.row(10), "")
        self.assertNotIn("^C", "\n".join(terminal.rows()))
        self.assertTrue(os.path.exists(self.path("slow.asc")))


def make_examples_output():
    with open(os.path.join(e2e.HERE, "sdfout", "expected", "parts.asc"), "rb") as f:
        return f.read()


if __name__ == "__main__":
    e2e.main(needs=[PYTE])

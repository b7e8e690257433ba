"""Hostile starts: two quick breaks that meet a write half done, standard
descriptors that are closed, names that the case-blind lookup finds beside a
table but that are no table (a directory, a dangling link, a FIFO), and a table
that another program appends to while it is converted.
"""

import fcntl
import os
import signal
import struct
import subprocess
import termios
import threading
import time

from support import process, programs, runner
import faults_support as faults

PROGRAMS = {program.name: program for program in faults.PROGRAMS}
PIPE_ROOM = 4 * faults.PAGE  # the output FIFO's capacity: a write-behind push fills it and waits
RECORD_LENGTH = 10  # where a table's header keeps its record length (16 bits)


def bytes_waiting(fd):
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]


def wait_until(condition, what):
    deadline = time.monotonic() + faults.TIMEOUT
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("never came to pass: " + what)
        time.sleep(0.005)


def read_exactly(fd, size):
    out = b""
    while len(out) < size:
        piece = os.read(fd, size - len(out))
        if not piece:
            break
        out += piece
    return out


def read_to_end(fd):
    out = b""
    while True:
        piece = os.read(fd, 1 << 16)
        if not piece:
            return out
        out += piece


class HostileTest(faults.FaultTest):
    @staticmethod
    def send_break(child):
        child.send_signal(signal.SIGINT)
        if programs.windows_build():
            # wine hands the break to a thread of its own, a while after the signal: let it come
            # before the test makes room for the write it must meet.
            time.sleep(0.5)

    def break_twice_into_a_write(self, program, between):
        """Runs `program` on t with NAME.asc a FIFO that the test drains by hand: a first break while a
        write-behind push waits for room, `between` bytes let through, and a second break while the
        push has written part of its bytes and waits again. Returns the run and what came through."""
        fifo = self.output_path(program)
        os.mkfifo(fifo)
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        try:
            fcntl.fcntl(reader, fcntl.F_SETFL, fcntl.fcntl(reader, fcntl.F_GETFL) & ~os.O_NONBLOCK)
            fcntl.fcntl(reader, fcntl.F_SETPIPE_SZ, PIPE_ROOM)
            child = subprocess.Popen(process.command_line(program.path, ["t"]), cwd=self.folder, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
            try:
                wait_until(lambda: bytes_waiting(reader) == PIPE_ROOM, "a full FIFO")
                self.send_break(child)
                came = read_exactly(reader, between)
                # The waiting write takes the room at once, and waits for more.
                wait_until(lambda: bytes_waiting(reader) == PIPE_ROOM, "a full FIFO again")
                self.send_break(child)
                came += read_to_end(reader)
                out, err = child.communicate(timeout=faults.TIMEOUT)
            finally:
                if child.poll() is None:
                    child.kill()
                    child.wait()
        finally:
            os.close(reader)
            os.remove(fifo)
        return child.returncode, out, came

    def test_two_quick_breaks_leave_a_clean_prefix(self):
        program = PROGRAMS["sdfout"]
        self.put(program, program.make_input())
        full = self.baseline(program).output
        os.remove(self.output_path(program))
        # The second break must come while a push still waits: when the FIFO's room and the bytes let
        # through end exactly where a write-behind does, the push is done by then, and the program may
        # rightly end with no more bytes than came through.
        for between in (b for b in (faults.PAGE, 2 * faults.PAGE, 3 * faults.PAGE)
                        if (PIPE_ROOM + b) % faults.HOST_BUFFER != 0):
            for attempt in range(4):
                with self.subTest(between=between, attempt=attempt):
                    status, out, came = self.break_twice_into_a_write(program, between)
                    self.assertEqual((status, out), (255, b""))
                    self.assertGreater(len(came), PIPE_ROOM + between)
                    self.assertPrefix(came, full)

    def run_with_closed(self, program, closed):
        """Runs `program` on t with the descriptors `closed` closed, and no terminal."""
        return subprocess.run(process.command_line(program.path, ["t"]), cwd=self.folder, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True,
                              timeout=faults.TIMEOUT, preexec_fn=lambda: [os.close(fd) for fd in closed])

    # The Windows host's own replacement of a closed standard handle is a unit test (host_windows_test).
    @runner.not_on("windows", "wine itself hangs when started with its standard descriptors closed")
    def test_closed_standard_descriptors_take_nothing_into_the_output(self):
        for program in faults.PROGRAMS:
            data = program.make_input()
            source = self.put(program, data)
            full = self.baseline(program).output
            with self.subTest(program.name, closed="all"):
                os.remove(self.output_path(program))
                self.assertEqual(self.run_with_closed(program, (0, 1, 2)).returncode, 0)
                self.assertEqual(self.output_of(program), full)
            # An input whose first read fails (EIO: address 0 of the program itself), so that a failure
            # message comes while the input holds descriptor 0 and the output descriptor 1.
            os.remove(source)
            os.symlink("/proc/self/mem", source)
            for closed in ((0, 1), (0, 1, 2)):
                with self.subTest(program.name, closed=closed, read="fails"):
                    self.assertEqual(self.run_with_closed(program, closed).returncode, 161)
                    self.assertEqual(self.output_of(program), b"")
            os.remove(source)

    @runner.not_on("windows", "a Windows file system ignores case itself; the host makes no lookup of its own")
    def test_lookup_passes_over_what_is_no_table(self):
        # Each stands as ORDERS.<EXT>, which sorts before the table Orders.<ext>; `orders` must find the table.
        makers = [("a directory", os.mkdir), ("a dangling link", lambda path: os.symlink("gone", path)),
                  ("a FIFO", os.mkfifo)]
        for program in faults.PROGRAMS:
            data = program.make_input()
            exact = os.path.join(self.folder, "exact-" + program.name)
            os.mkdir(exact)
            self.put(program, data, exact, "orders")
            expected = self.baseline(program, exact, "orders")
            for what, make in makers:
                with self.subTest(program.name, other=what):
                    folder = os.path.join(self.folder, program.name + "-" + what.split()[-1])
                    os.mkdir(folder)
                    make(os.path.join(folder, "ORDERS" + program.input_extension.upper()))
                    self.put(program, data, folder, "Orders")
                    # A FIFO opened by mistake would wait for a writer for ever.
                    result = self.convert_unchanged(program.path, ["orders"], ["Orders" + program.input_extension],
                                                    folder, timeout=10)
                    self.assertUndisturbed(result, program, expected, folder, "orders")

    def test_a_table_being_appended_to_converts(self):
        # Another program appends records all the while, so that the table grows between any two looks
        # at it, the create's among them; it is read as it comes, never refused. sdfout's lines begin
        # with those of the records that were there; fldprg reads only the header. The appender may
        # miss the moment of the create in a few runs, so each program runs several times.
        for program in (PROGRAMS["sdfout"], PROGRAMS["fldprg"]):
            data = program.make_input()
            self.put(program, data)
            expected = self.baseline(program)
            record = b" " + b"A" * (struct.unpack_from("<H", data, RECORD_LENGTH)[0] - 1)
            for attempt in range(10):
                with self.subTest(program.name, attempt=attempt):
                    source = self.put(program, data)
                    stop = threading.Event()
                    appending = threading.Event()

                    def append():
                        table = os.open(source, os.O_WRONLY | os.O_APPEND)
                        try:
                            while not stop.is_set():
                                os.write(table, record)
                                appending.set()
                        finally:
                            os.close(table)

                    appender = threading.Thread(target=append)
                    appender.start()
                    # The table has begun to grow before the program opens it, however the threads are run.
                    appending.wait(timeout=faults.TIMEOUT)
                    try:
                        result = process.run(program.path, ["t"], self.folder, timeout=faults.TIMEOUT)
                    finally:
                        stop.set()
                        appender.join()
                    self.assertEqual((result.status, result.stdout, result.lines), (0, b"", expected.lines))
                    output = self.output_of(program)
                    if program.name == "sdfout":
                        self.assertEqual(output[:len(expected.output)], expected.output)
                    else:
                        self.assertEqual(output, expected.output)
                    with open(source, "rb") as f:
                        grown = f.read()
                    self.assertEqual(grown[:len(data)], data)
                    self.assertGreater(len(grown), len(data), "nothing was appended")


if __name__ == "__main__":
    runner.main()

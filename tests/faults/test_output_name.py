"""What stands under the output's name and leads elsewhere: a FIFO that another
program reads and a link to a device, which are written as they are; a link
seen through a FUSE mount (bindfs, sshfs) that numbers its files and keeps its
times on its own, and one beneath an overlay that numbers them anew while
another program appends to the table, each replaced by a new file while the
table it led to keeps every byte.
"""

import contextlib
import os
import struct
import subprocess
import threading
import time

from support import places, process, programs, runner
import faults_support as faults

PROGRAMS = {program.name: program for program in faults.PROGRAMS}
SFTP_SERVER = "/usr/lib/openssh/sftp-server"
RECORD_LENGTH = 10  # where a table's header keeps its record length (16 bits)
RACE_RUNS = 50
UNIX_ONLY = "a Unix FIFO or device under the output's name; Windows' own NUL is tests/windows' case"


def fuse_missing():
    """Why the FUSE mounts cannot be made here, or None."""
    if not os.path.exists("/dev/fuse"):
        return "/dev/fuse is missing: FUSE is not there (a container without it?)"
    missing = runner.missing_tools(["bindfs", "sshfs", "fusermount3"])
    if missing:
        return missing
    if not os.path.exists(SFTP_SERVER):
        return f"{SFTP_SERVER} is missing (apt-get install openssh-sftp-server)"
    return None


# bindfs and sshfs as root (FUSE's allow_other, and the mounts of the overlay's root group beside them).
FUSE = runner.Group("fuse", runner.ROOT, runner.Need(fuse_missing))


@contextlib.contextmanager
def mounted_by(process, point):
    """Waits until `process`, a FUSE file system in the foreground, has mounted `point`; unmounts it."""
    try:
        deadline = time.monotonic() + faults.TIMEOUT
        while not os.path.ismount(point):
            if process.poll() is not None or time.monotonic() > deadline:
                raise AssertionError(f"{process.args[0]} did not mount {point}")
            time.sleep(0.02)
        yield point
    finally:
        subprocess.run(["fusermount3", "-u", point], stdin=subprocess.DEVNULL, capture_output=True)
        process.wait(timeout=faults.TIMEOUT)


def bindfs(real, view):
    """`real` shown at `view` by bindfs with its default options."""
    return mounted_by(subprocess.Popen(["bindfs", "-f", real, view], stdin=subprocess.DEVNULL), view)


@contextlib.contextmanager
def sshfs(real, view):
    """`real` shown at `view` by sshfs, talking to a local sftp-server over two pipes: no ssh daemon."""
    to_server, from_client = os.pipe()
    to_client, from_server = os.pipe()
    server = subprocess.Popen([SFTP_SERVER], stdin=to_server, stdout=from_server)
    client = subprocess.Popen(["sshfs", "-f", "-o", "passive", ":" + real, view], stdin=to_client, stdout=from_client)
    for end in (to_server, from_client, to_client, from_server):
        os.close(end)
    try:
        with mounted_by(client, view):
            yield view
    finally:
        server.wait(timeout=faults.TIMEOUT)


class OutputNameTest(faults.FaultTest):
    def setUp(self):
        super().setUp()
        self.baselines = self.baselines_of_each()

    @runner.not_on("windows", UNIX_ONLY)
    def test_fifo_read_by_another_program(self):
        # The FIFO stays one, and its reader gets the whole conversion.
        for program in faults.PROGRAMS:
            with self.subTest(program.name):
                self.put(program, program.make_input())
                fifo = self.output_path(program)
                os.mkfifo(fifo)
                came = []
                # The reader opens the FIFO as the program does, each waiting for the other.
                reader = threading.Thread(target=lambda: came.append(places.contents_of(fifo)))
                reader.start()
                try:
                    result = self.convert(program)
                finally:
                    if reader.is_alive():
                        os.close(os.open(fifo, os.O_WRONLY | os.O_NONBLOCK))
                    reader.join(faults.TIMEOUT)
                self.assertEqual((result.status, result.stdout), (0, b""))
                self.assertEqual(came, [self.baselines[program.name].output])
                self.assertTrue(os.path.exists(fifo) and not os.path.isfile(fifo))
                os.remove(fifo)

    @runner.not_on("windows", UNIX_ONLY)
    def test_link_to_a_device(self):
        for program in faults.PROGRAMS:
            with self.subTest(program.name):
                self.put(program, program.make_input())
                output = self.output_path(program)
                os.symlink("/dev/null", output)
                result = self.convert(program)
                self.assertEqual((result.status, result.stdout, result.lines),
                                 (0, b"", self.baselines[program.name].lines))
                self.assertEqual(os.readlink(output), "/dev/null")
                os.remove(output)

    def mount_case(self, program, case=""):
        """Folders real/ with `program`'s input and view/ for a mount of it; returns (real, view, the input)."""
        real, view = self.path(f"{program.name}-{case}real"), self.path(f"{program.name}-{case}view")
        os.makedirs(real)
        os.makedirs(view)
        return real, view, self.put(program, program.make_input(), real)

    def assertConvertedOnce(self, result, program, folder, source, data):
        """The conversion under the output's name in `folder`, a new file, and the table as it was."""
        self.assertUndisturbed(result, program, self.baselines[program.name], folder)
        self.assertFalse(os.path.islink(self.output_path(program, folder)))
        self.assertEqual(places.contents_of(source), data)

    @FUSE
    def test_link_seen_through_bindfs(self):
        # In real/, the output is a link to the table; the program runs in the bindfs view of real/,
        # whose attribute cache shows the table with the time it had when the view last looked, while
        # the table is saved again through real/ just before. A link by the table's own name leads to the
        # view's table, which identity tells to be the input: 005, and the link and the table kept. A link
        # to real/'s table would be told by the stacked-mount rule, but the view's cache shows another
        # time: the link is replaced by a file with the conversion, and the table is never written.
        for program in faults.PROGRAMS:
            for target in ("by its own name", "in real/"):
                with self.subTest(program.name, link=target):
                    real, view, source = self.mount_case(program, target.split()[-1].strip("/"))
                    data = places.contents_of(source)
                    an_hour_ago = time.time() - 3600
                    os.utime(source, (an_hour_ago, an_hour_ago))
                    output = self.output_path(program, real)
                    os.symlink(os.path.basename(source) if target == "by its own name" else source, output)
                    with bindfs(real, view):
                        os.stat(os.path.join(view, os.path.basename(source)))
                        os.utime(source)
                        # Run at once: a look at the table through the view, as convert() takes, would
                        # have the view ask real/ again.
                        result = process.run(program.path, ["t"], view, timeout=faults.TIMEOUT)
                        # wine looks at the table through the view as it opens it, which has the view
                        # ask real/ again: there the stacked-mount rule tells the link to real/ too.
                        if target == "by its own name" or programs.windows_build():
                            self.assertStopped(result, 5, self.baselines[program.name])
                            self.assertTrue(os.path.islink(output))
                        else:
                            self.assertConvertedOnce(result, program, view, source, data)
                    self.assertEqual(places.contents_of(source), data)

    @FUSE
    def test_link_into_an_sshfs_view(self):
        # The output in real/ is a link to the table as the sshfs view of real/ shows it, numbered on its
        # own and timed in whole seconds: no identity tells the two apart, and none need to. The link is
        # replaced by a file, and the table keeps every byte.
        for program in faults.PROGRAMS:
            with self.subTest(program.name):
                real, view, source = self.mount_case(program)
                data = places.contents_of(source)
                with sshfs(real, view):
                    seen = os.stat(os.path.join(view, os.path.basename(source)))
                    self.assertNotEqual(seen.st_ino, os.stat(source).st_ino, "sshfs numbers its files on its own")
                    os.symlink(os.path.join(view, os.path.basename(source)), self.output_path(program, real))
                    self.assertConvertedOnce(self.convert(program, real), program, real, source, data)

    @faults.AS_ROOT
    def test_link_beneath_an_overlay_while_the_table_grows(self):
        # The overlay of two file systems with xino=on shows the lower table under another inode number
        # than its own; the output in the overlay is a link to the lower table, and another program
        # appends records to it all the while. Each run replaces the link by a new file with the
        # conversion, and the table keeps every byte it had, the records appended after it.
        program = PROGRAMS["sdfout"]
        data = program.make_input()
        record = b" " + b"A" * (struct.unpack_from("<H", data, RECORD_LENGTH)[0] - 1)
        room = 64 * len(data) + (64 << 20)
        # A run under wine takes a hundred times longer: the appender pauses, so that the disk holds it.
        pause = 0.0005 if programs.windows_build() else None
        with faults.tmpfs(room) as lower_disk, faults.tmpfs(room) as upper_disk:
            lower = os.path.join(lower_disk, "lower")
            os.makedirs(lower)
            source = self.put(program, data, lower)
            with faults.overlay(lower_disk, upper_disk, "xino=on") as merged, process.Appender([source], record, pause):
                output = self.output_path(program, merged)
                for run in range(RACE_RUNS):
                    with self.subTest(run=run):
                        if os.path.lexists(output):
                            os.remove(output)
                        os.symlink(source, output)
                        result = process.run(program.path, ["t"], merged, timeout=faults.TIMEOUT)
                        with open(source, "rb") as f:
                            self.assertEqual(f.read(len(data)), data, "the table lost bytes")
                        self.assertUndisturbed(result, program, self.baselines[program.name], merged)
                        self.assertFalse(os.path.islink(output))
            grown = os.path.getsize(source) - len(data)
            self.assertGreater(grown, 0, "nothing was appended")
            self.assertEqual(grown % len(record), 0)


if __name__ == "__main__":
    runner.main()

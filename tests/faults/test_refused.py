"""Places that refuse what a program asks of them: a read-only directory, a
directory where the output should go, an output name that leads to the input,
an old output that may not be replaced, a read-only filesystem, a missing
directory, an input nobody may read, an index that cannot seek, and a console
whose reader has gone; and the old outputs that are replaced, whatever they
led to.
"""

import os
import shutil
import subprocess

from support import examples, places, process, programs, runner
import faults_support as faults

# Root may write anywhere; the refusals of permissions are met as another user.
OTHER_USER = 65534 if os.geteuid() == 0 else None
# The mode of a new file is 0666 less the umask, which the programs inherit from this process.
UMASK = os.umask(0)
os.umask(UMASK)
# wine runs only as the owner of its prefix, and a Windows folder does not refuse new files for its mode bits.
BY_PERMISSIONS = "wine runs only as the owner of its prefix, so Unix permissions refuse it nothing here"


class RefusedTest(faults.FaultTest):
    def setUp(self):
        super().setUp()
        self.baselines = self.baselines_of_each()

    def tearDown(self):
        # Folders made read-only or locked must open again before they can be removed.
        for top, folders, _ in os.walk(self.folder, topdown=False):
            for name in folders:
                os.chmod(os.path.join(top, name), 0o755)
        super().tearDown()

    def folder_with_input(self, program, name, mode=0o755):
        folder = self.path(name)
        os.makedirs(folder, exist_ok=True)
        self.put(program, program.make_input(), folder)
        os.chmod(folder, mode)
        return folder

    def read_only_folder(self, program):
        return self.folder_with_input(program, "ro-" + program.name, 0o555)

    def output_is_a_folder(self, program):
        folder = self.folder_with_input(program, "dir-" + program.name)
        os.makedirs(self.output_path(program, folder), exist_ok=True)
        return folder

    def assertOutputRefused(self, make, user):
        """Each program, with its output's place made by `make` and run as `user`, stops with 005."""
        for program in faults.PROGRAMS:
            with self.subTest(program.name):
                folder = make(program)
                result = self.convert(program, folder, user=user)
                self.assertStopped(result, 5, self.baselines[program.name])
                self.assertFalse(os.path.isfile(self.output_path(program, folder)))

    def test_output_that_is_a_directory(self):
        self.assertOutputRefused(self.output_is_a_folder, None)

    @runner.not_on("windows", BY_PERMISSIONS)
    def test_output_in_a_read_only_directory(self):
        self.assertOutputRefused(self.read_only_folder, OTHER_USER)

    def test_output_that_is_the_input(self):
        # An output name that leads to the input is refused at the create, as a directory there is,
        # before a byte of either changes; convert() checks that the input is as it was.
        for program in faults.PROGRAMS:
            baseline = self.baselines[program.name]
            refused = programs.FAILURE.match(self.convert(program, self.output_is_a_folder(program)).stdout)
            for link in (os.symlink, os.link):
                with self.subTest(program.name, link=link.__name__):
                    folder = self.folder_with_input(program, link.__name__ + "-" + program.name)
                    source = os.path.join(folder, "t" + program.input_extension)
                    link(os.path.basename(source) if link is os.symlink else source, self.output_path(program, folder))
                    result = self.convert(program, folder)
                    self.assertStopped(result, 5, baseline)
                    self.assertEqual(programs.FAILURE.match(result.stdout).group(2), refused.group(2))
                    self.assertTrue(os.path.samefile(source, self.output_path(program, folder)))

    @faults.AS_ROOT
    def test_output_that_is_the_input_through_a_stacked_mount(self):
        # An overlay shows its lower files under a device number of its own: the input is opened
        # through the overlay, the output through a link to the lower file, so that only the inode,
        # size and time tell that the two are one. A link to another lower file of the same size and
        # time, whose first byte differs, is no input: it is replaced by a new file, and that file kept.
        # (tagprg opens its index for writing too, which makes the overlay copy it up: its input is
        # another file then, and the case does not arise.)
        for program in faults.PROGRAMS[:2]:
            with self.subTest(program.name):
                layers = self.path("overlay-" + program.name)
                lower = os.path.join(layers, "lower")
                os.makedirs(lower)
                source = self.put(program, program.make_input(), lower)
                other = os.path.join(lower, "other.txt")
                with open(source, "rb") as f, open(other, "wb") as g:
                    g.write(b"~" + f.read()[1:])
                made = os.stat(source)
                os.utime(other, ns=(made.st_atime_ns, made.st_mtime_ns))
                with faults.overlay(layers) as merged:
                    seen = os.stat(os.path.join(merged, os.path.basename(source)))
                    beneath, second = os.stat(source), os.stat(other)
                    self.assertNotEqual(seen.st_dev, beneath.st_dev, "the overlay shows its own device")
                    self.assertEqual(seen.st_ino, beneath.st_ino)
                    self.assertNotEqual(second.st_ino, beneath.st_ino)
                    self.assertEqual((second.st_size, second.st_mtime_ns), (beneath.st_size, beneath.st_mtime_ns))
                    output = self.output_path(program, merged)
                    os.symlink(source, output)
                    self.assertStopped(self.convert(program, merged), 5, self.baselines[program.name])
                    os.remove(output)
                    os.symlink(other, output)
                    self.assertUndisturbed(self.convert(program, merged), program, self.baselines[program.name], merged)
                    self.assertFalse(os.path.islink(output))
                    with open(source, "rb") as f, open(other, "rb") as g:
                        self.assertEqual(g.read(), b"~" + f.read()[1:])

    @faults.AS_ROOT
    def test_output_linked_beneath_an_overlay_that_numbers_its_files_anew(self):
        # An overlay whose layers lie on two file systems, mounted with xino=on, shows a lower file under
        # another inode number than its own, so that sameFile cannot tell an output linked to the lower
        # file from another file. Nothing is lost for that: the link is replaced by a new file, and the
        # lower file, the input itself, is never written.
        for program in faults.PROGRAMS:
            with self.subTest(program.name):
                data = program.make_input()
                room = 4 * len(data) + (1 << 20)
                with faults.tmpfs(room) as lower_disk, faults.tmpfs(room) as upper_disk:
                    lower = os.path.join(lower_disk, "lower")
                    os.makedirs(lower)
                    source = self.put(program, data, lower)
                    with faults.overlay(lower_disk, upper_disk, "xino=on") as merged:
                        seen = os.stat(os.path.join(merged, os.path.basename(source)))
                        beneath = os.stat(source)
                        self.assertNotEqual(seen.st_ino, beneath.st_ino, "xino=on numbers the file anew")
                        self.assertEqual((seen.st_size, seen.st_mtime_ns), (beneath.st_size, beneath.st_mtime_ns))
                        output = self.output_path(program, merged)
                        os.symlink(source, output)
                        result = self.convert(program, merged)
                        self.assertUndisturbed(result, program, self.baselines[program.name], merged)
                        self.assertFalse(os.path.islink(output))
                        with open(source, "rb") as f:
                            self.assertEqual(f.read(), data)

    def test_old_outputs_are_replaced_and_what_they_led_to_kept(self):
        # Whatever stands under the output's name, short of the input itself, a folder or a device, is
        # removed by its name and the output made new: a copy of the input with its time and bytes (cp -p),
        # which no content tells from the input on a mount that hides that two names are one file, is an
        # old output like any other; a hard or symbolic link to another file leaves that file as it was;
        # a link that leads nowhere becomes the output, and makes nothing where it pointed. The output is
        # a new file, with the mode of one (0666 less the umask), whatever mode the old one had.
        def copy_of_the_input(folder, source, output):
            shutil.copy2(source, output)
            return source

        def hard_link_to_another_file(folder, source, output):
            os.link(self.other_file(folder), output)
            return self.other_file(folder)

        def symbolic_link_to_another_file(folder, source, output):
            os.symlink(os.path.basename(self.other_file(folder)), output)
            return self.other_file(folder)

        def dangling_link(folder, source, output):
            os.symlink("gone.txt", output)
            return None

        for program in faults.PROGRAMS:
            baseline = self.baselines[program.name]
            for make in (copy_of_the_input, hard_link_to_another_file, symbolic_link_to_another_file, dangling_link):
                with self.subTest(program.name, old=make.__name__):
                    folder = self.folder_with_input(program, make.__name__ + "-" + program.name)
                    source = os.path.join(folder, "t" + program.input_extension)
                    output = self.output_path(program, folder)
                    kept = make(folder, source, output)
                    before = None if kept is None else places.sha256(kept)
                    if kept is not None:
                        os.chmod(kept, 0o600)
                    result = self.convert(program, folder)
                    if make is dangling_link and programs.windows_build():
                        # wine shows no Unix link that leads nowhere, and its create refuses the name that
                        # is there: 080, file exists, and nothing written.
                        self.assertStopped(result, 80, baseline)
                        self.assertTrue(os.path.islink(output))
                        continue
                    self.assertUndisturbed(result, program, baseline, folder)
                    self.assertFalse(os.path.islink(output))
                    if kept is not None:
                        self.assertEqual(places.sha256(kept), before)
                        self.assertFalse(os.path.samefile(kept, output))
                        os.chmod(kept, 0o644)
                    if not programs.windows_build():
                        self.assertEqual(os.stat(output).st_mode & 0o777, 0o666 & ~UMASK)
                    self.assertFalse(os.path.exists(os.path.join(folder, "gone.txt")))

    @staticmethod
    def other_file(folder):
        """Another file in `folder`, made on first use, to which a link under the output's name leads."""
        other = os.path.join(folder, "other.txt")
        if not os.path.exists(other):
            with open(other, "wb") as f:
                f.write(b"old contents " * 1000)
        return other

    @runner.not_on("windows", BY_PERMISSIONS)
    def test_old_output_that_may_not_be_replaced(self):
        # The folder must let the user remove and create files: an old output in a folder that does not
        # is kept, and so is one that the user may not write in a folder that does, as a write to it
        # would have been refused; both stop with 005.
        for program in faults.PROGRAMS:
            for case, folder_mode, file_mode in (("the folder is read-only", 0o555, 0o666),
                                                  ("the file is read-only", 0o777, 0o444)):
                with self.subTest(program.name, case=case):
                    folder = self.folder_with_input(program, f"keep-{folder_mode:o}-{program.name}")
                    output = self.output_path(program, folder)
                    os.chmod(folder, 0o755)
                    with open(output, "wb") as f:
                        f.write(b"old")
                    os.chmod(output, file_mode)
                    os.chmod(folder, folder_mode)
                    self.assertStopped(self.convert(program, folder, user=OTHER_USER), 5,
                                       self.baselines[program.name])
                    self.assertEqual(places.contents_of(output), b"old")

    @faults.AS_ROOT
    @runner.not_on("windows", "wine reports a read-only mount as access denied (005), where Windows itself reports"
                " a write-protected disk (150)")
    def test_read_only_filesystem(self):
        for program in faults.PROGRAMS:
            with self.subTest(program.name):
                data = program.make_input()
                with faults.tmpfs(4 * len(data)) as disk:
                    self.put(program, data, disk)
                    faults.remount_read_only(disk)
                    self.assertStopped(self.convert(program, disk), 150, self.baselines[program.name])
                    self.assertIsNone(self.output_of(program, disk))

    def assertNotFound(self, bases, user):
        """Each program, run as `user` on each of `bases` in a folder where they cannot be opened, finds no
        input, and leaves every file there as it was. The input lives beside the output, so an input that
        cannot be opened means no output either."""
        for program in faults.PROGRAMS:
            folder = self.path("reach-" + program.name)
            locked = os.path.join(folder, "locked")
            os.makedirs(locked)
            inputs = [self.put(program, program.make_input(), locked),
                      self.put(program, program.make_input(), folder, "unreadable")]
            sums = [places.sha256(path) for path in inputs]
            with open(os.path.join(folder, "file"), "wb"):
                pass
            os.chmod(inputs[1], 0)
            os.chmod(locked, 0)
            before = sorted(os.listdir(folder))
            for base in bases:
                with self.subTest(program.name, base=base):
                    result = process.run(program.path, [base], folder, user=user, timeout=faults.TIMEOUT)
                    self.assertEqual((result.status, result.stdout), (0, b""))
                    self.assertEqual(result.lines, self.baselines[program.name].banner
                                     + [base + program.input_extension + " not found"])
            os.chmod(locked, 0o755)
            os.chmod(inputs[1], 0o644)
            self.assertEqual(sorted(os.listdir(folder)), before)
            self.assertEqual(os.listdir(locked), ["t" + program.input_extension])
            self.assertEqual([places.sha256(path) for path in inputs], sums)

    def test_input_in_a_missing_place_is_not_found(self):
        self.assertNotFound(("gone/t", "file/t"), None if programs.windows_build() else OTHER_USER)

    @runner.not_on("windows", BY_PERMISSIONS)
    def test_input_nobody_may_read_is_not_found(self):
        self.assertNotFound(("unreadable", "locked/t"), OTHER_USER)

    def test_input_from_a_pipe(self):
        # The tables are read front to back, so they convert from a pipe; the index needs its seeks, and so
        # does a table whose descriptors fldprg reads again after a character field with a decimal byte.
        cases = [("sdfout", examples.parts(), None), ("fldprg", examples.staff(), None),
                 ("tagprg", examples.parts_index(), 156), ("fldprg", faults.wide_table(reread=True), 156)]
        programs = {program.name: program for program in faults.PROGRAMS}
        for name, data, number in cases:
            program = programs[name]
            with self.subTest(name, size=len(data)):
                source = self.put(program, data)
                expected = self.baseline(program).output
                if number is not None:
                    # The lines written before the stop, as far as they were handed to the file.
                    expected = program.before_reread(data, expected) if name == "fldprg" else b""
                os.remove(source)
                os.mkfifo(source)
                # The test holds the pipe open for writing, so the program's open does not wait for a writer.
                writer = os.open(source, os.O_RDWR)
                try:
                    os.write(writer, data)
                    result = process.run(program.path, ["t"], self.folder, timeout=faults.TIMEOUT)
                finally:
                    os.close(writer)
                    os.remove(source)
                if number is None:
                    self.assertEqual((result.status, result.stdout), (0, b""))
                else:
                    self.assertStopped(result, number, self.baselines[name])
                self.assertEqual(self.output_of(program), expected)

    def test_console_that_has_gone(self):
        for program in faults.PROGRAMS:
            source = self.put(program, program.make_input())
            before = places.sha256(source)
            output = self.output_path(program)
            for stopped in (False, True):
                with self.subTest(program.name, stopped=stopped):
                    if os.path.isdir(output):
                        os.rmdir(output)
                    elif os.path.exists(output):
                        os.remove(output)
                    if stopped:
                        os.mkdir(output)
                    # Both console streams lead into a pipe whose reading end is closed.
                    reading, writing = os.pipe()
                    os.close(reading)
                    try:
                        done = subprocess.run(process.command_line(program.path, ["t"]), cwd=self.folder,
                                              stdin=subprocess.DEVNULL,
                                              stdout=writing, stderr=writing, start_new_session=True,
                                              timeout=faults.TIMEOUT)
                    finally:
                        os.close(writing)
                    # The display is no file of the program's: losing it must not end the program early.
                    if stopped:
                        self.assertEqual(done.returncode, 5)
                    else:
                        self.assertEqual(done.returncode, 0)
                        self.assertEqual(self.output_of(program), self.baselines[program.name].output)
                    self.assertEqual(places.sha256(source), before)


if __name__ == "__main__":
    runner.main()

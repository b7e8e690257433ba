"""Runs DOS programs on a real DOS kernel: a copy of the FreeDOS boot floppy
booted headless in qemu-system-i386, many runs to one boot. The session's host
folder becomes a partitioned FAT16 disk (C:) before the boot, and what DOS left
on it comes back into the folder afterwards, so that a test reads its results
as it does after DOSBox. A second floppy drive (B:) holds an image of the
test's, which the host may change between runs.

For each run the batch records the exit status (FreeCOM's %ERRORLEVEL%), the
standard output (a redirection) and the interrupt vectors (PROBE VECTORS). The
screen is read through qemu's monitor (QMP): PROBE HOLD tells the host through
qemu's debug console that the batch waits and then waits for a key, while the
host saves the BIOS data area and text video memory, then presses Enter. The
batch ends the machine through qemu's isa-debug-exit port, so an exit status
other than that one means the batch never got there; a machine that stops
moving (DOS asking "Abort, Retry, Fail?", say) is stopped, and its screen shown.
"""

import json
import os
import select
import shutil
import socket
import subprocess
import tempfile
import time

from support import places
from support.dos_runs import OWN, Screen, Session as BatchSession, dos_text

QEMU = "qemu-system-i386"
TOOLS = (QEMU, "mkfs.fat", "mcopy", "mattrib", "mdir", "mtype")


def image():
    """The FreeDOS boot floppy: DBCONV_FREEDOS_IMAGE, or ../shared/freedos/freedos.img beside the checkout."""
    return os.environ.get("DBCONV_FREEDOS_IMAGE") or os.path.join(places.SOURCE, "..", "shared", "freedos", "freedos.img")


# What the boot floppy gets in place of its own CONFIG.SYS (a boot menu that waits) and AUTOEXEC.BAT.
CONFIG_SYS = ["FILES=40", "BUFFERS=20", "LASTDRIVE=H", "SHELL=A:\\COMMAND.COM A:\\COMMAND.COM /E:1024 /P"]
AUTOEXEC_BAT = ["@echo off", "set PATH=A:\\FREEDOS\\BIN", "C:", "cd \\", f"call C:\\{OWN}\\ALL.BAT", "A:\\EXIT.COM"]
# EXIT.COM: mov dx, 0F4h; mov al, 0; out dx, al; ret. qemu's isa-debug-exit then ends with (0 << 1) | 1.
EXIT_COM = bytes.fromhex("BAF400B000EEC3")
EXIT_PORT = 0xF4
ENDED = 1
# SHARE, which the batch may load: DOS checks the sharing modes of every open from then on.
SHARE = "A:\\FREEDOS\\BIN\\SHARE.COM"
ATTRIB = "A:\\FREEDOS\\BIN\\ATTRIB.COM"

# C: is one FAT16 partition (type 06h) at LBA 63 of a disk of 16 heads and 63 sectors a track,
# as the BIOS and FreeDOS take it; smaller than this, FAT16 has too few clusters.
SECTOR = 512
HEADS, SECTORS = 16, 63
CYLINDER = HEADS * SECTORS * SECTOR
PARTITION_START = 63
PARTITION_OFFSET = PARTITION_START * SECTOR
SMALLEST_DISK = 16 * 2 ** 20
MOST_CYLINDERS = 1024
FAT16 = 0x06
# The BIOS data area and the text screen, as the monitor reads them from the machine's memory.
BIOS_DATA, BIOS_DATA_SIZE = 0x400, 0x100
VIDEO_MODE, VIDEO_COLUMNS, VIDEO_CURSOR, VIDEO_LAST_ROW = 0x49, 0x4A, 0x50, 0x84
TEXT_SCREEN, TEXT_SCREEN_SIZE = 0xB8000, 0x2000
# FreeDOS takes a floppy for unchanged until 37 BIOS ticks after it last touched it.
DISK_CHANGE_TICKS = 40
# Seconds that the machine may go without reaching a hold or its end.
STALL = 120


def mtools(*args):
    done = subprocess.run(list(args), capture_output=True)
    if done.returncode != 0:
        raise AssertionError(f"{args[0]} failed: " + done.stderr.decode("latin-1"))
    return done.stdout


def put_on_image(image, files):
    """Copies `files` ({name: bytes}) into the root of the FAT image file `image`, over any of those names."""
    with tempfile.TemporaryDirectory(prefix="dbconv-image-") as scratch:
        for name, data in files.items():
            source = os.path.join(scratch, name)
            with open(source, "wb") as f:
                f.write(data)
            mtools("mcopy", "-o", "-i", image, source, "::" + name)


def chs(lba):
    """The three CHS bytes of a partition entry for `lba`, 1023/15/63 beyond the CHS limit."""
    cylinder, head, sector = lba // (HEADS * SECTORS), lba // SECTORS % HEADS, lba % SECTORS + 1
    if cylinder >= MOST_CYLINDERS:
        cylinder, head, sector = MOST_CYLINDERS - 1, HEADS - 1, SECTORS
    return bytes([head, sector | (cylinder >> 2 & 0xC0), cylinder & 0xFF])


def make_disk(path, size):
    """A disk image of at least `size` bytes with one empty FAT16 partition; returns the mtools image
    name of the partition."""
    cylinders = min(MOST_CYLINDERS, max(SMALLEST_DISK, size) // CYLINDER + 1)
    sectors = cylinders * HEADS * SECTORS
    mtools("mkfs.fat", "-C", "-F", "16", f"--offset={PARTITION_START}", "-h", str(PARTITION_START),
           "-g", f"{HEADS}/{SECTORS}", path, str((sectors - PARTITION_START) * SECTOR // 1024))
    length = sectors - PARTITION_START
    entry = (bytes([0x80]) + chs(PARTITION_START) + bytes([FAT16]) + chs(sectors - 1)
             + PARTITION_START.to_bytes(4, "little") + length.to_bytes(4, "little"))
    with open(path, "r+b") as f:
        f.truncate(sectors * SECTOR)
        f.seek(446)
        f.write(entry)
        f.seek(510)
        f.write(b"\x55\xaa")
    return f"{path}@@{PARTITION_OFFSET}"


def folder_size(folder):
    return sum(os.path.getsize(os.path.join(top, n)) for top, _, names in os.walk(folder) for n in names)


def fill_disk(disk, folder):
    """Copies `folder`'s tree onto the partition `disk`; a file the host may not write is read-only on DOS too."""
    names = sorted(os.listdir(folder))
    if names:
        # -m keeps each file's modification time, as the folder of a DOSBox mount shows it.
        mtools("mcopy", "-s", "-Q", "-m", "-i", disk, *[os.path.join(folder, n) for n in names], "::")
    for top, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(top, name)
            if not os.stat(path).st_mode & 0o222:
                mtools("mattrib", "-i", disk, "+r", "::" + os.path.relpath(path, folder))


def empty_disk(disk, folder):
    """Puts the partition `disk`'s tree in place of `folder`'s."""
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        else:
            os.remove(path)
    if mtools("mdir", "-b", "-i", disk, "::").strip():
        mtools("mcopy", "-s", "-n", "-m", "-i", disk, "::*", folder)


class Monitor:
    """qemu's machine protocol (QMP) over a Unix socket: one command at a time, events passed over."""

    def __init__(self, path):
        self.socket = socket.socket(socket.AF_UNIX)
        self.socket.connect(path)
        self.file = self.socket.makefile("rb")
        self.answer()
        self.command("qmp_capabilities")

    def answer(self):
        while True:
            line = self.file.readline()
            if not line:
                raise AssertionError("qemu's monitor closed")
            message = json.loads(line)
            if "event" not in message:
                return message

    def command(self, name, **arguments):
        self.socket.sendall(json.dumps({"execute": name, "arguments": arguments}).encode() + b"\n")
        answer = self.answer()
        if "error" in answer:
            raise AssertionError(f"qemu's monitor refused {name}: {answer['error']}")
        return answer.get("return")

    def human(self, line):
        """A command of qemu's human monitor, for those QMP names only by device ids."""
        return self.command("human-monitor-command", **{"command-line": line})

    def memory(self, address, size, path):
        self.command("pmemsave", val=address, size=size, filename=path)
        with open(path, "rb") as f:
            return f.read()

    def screen(self, scratch):
        """The text screen now, in PROBE DUMP's form: mode, columns, rows, cursor column and row, cells."""
        bios = self.memory(BIOS_DATA, BIOS_DATA_SIZE, os.path.join(scratch, "bios.bin"))
        columns, rows = bios[VIDEO_COLUMNS], bios[VIDEO_LAST_ROW] + 1
        cells = self.memory(TEXT_SCREEN, TEXT_SCREEN_SIZE, os.path.join(scratch, "text.bin"))
        head = bytes([bios[VIDEO_MODE], columns, rows, bios[VIDEO_CURSOR], bios[VIDEO_CURSOR + 1]])
        return Screen(head + cells[:2 * columns * rows])

    def press_enter(self):
        self.command("send-key", keys=[{"type": "qcode", "data": "ret"}])

    def close(self):
        self.socket.close()


class Session(BatchSession):
    """The runs of one FreeDOS boot (dos_runs.Session). At each PROBE HOLD the host does what was
    asked there: read a run's screen, or change the disk in B:. `holds_seen` counts the holds reached,
    `screens` holds every screen read, for a test that looks for what DOS may have put up."""

    def __init__(self, folder, probe, room=0, memory=16, config=(), machine=()):
        super().__init__(folder, probe)
        # C: holds twice what the folder holds, and `room` bytes more for what the runs write.
        self.room = room
        # The machine's MiB, CONFIG.SYS lines after the usual ones (a driver) and more of qemu's
        # options (a clock that counts instructions), for a benchmark that needs them.
        self.memory, self.config, self.machine = memory, list(config), list(machine)
        self.holds = []
        self.floppy = None
        self.screens = []
        self.holds_seen = 0

    def mount_floppy(self, letter, image, read_only=False):
        """Puts the FAT image `image` in drive B:, the one drive the machine has for it; `read_only`
        makes the disk write-protected."""
        if letter.upper() != "B":
            raise ValueError("FreeDOS's machine has drive B: alone for a test's disk")
        self.floppy = (image, read_only)

    def change_floppy(self, image, read_only=False):
        """From this point of the batch on, B: holds `image`. The machine's floppy
        drive reports no disk change to FreeDOS, which looks at a disk afresh only when it has not
        touched it for two seconds: the batch waits that long after the change."""
        self.holds.append(("floppy", image, read_only))
        self.lines.append(f"C:\\{OWN}\\PROBE HOLD")
        self.lines.append(f"C:\\{OWN}\\PROBE WAIT {DISK_CHANGE_TICKS}")

    def load_share(self):
        """Loads SHARE at this point of the batch; it stays for the rest of the boot."""
        self.lines.append(f"{SHARE}>NUL")

    def after_lines(self, run, screen):
        # One probe both writes the vectors and holds for the screen: each program start costs.
        status = f"echo {run.number} %ERRORLEVEL%>>C:\\{OWN}\\RC.TXT"
        if not screen:
            return [status, f"C:\\{OWN}\\PROBE VECTORS {self.vectors_file(run)}"]
        self.holds.append(("screen", run))
        return [status, f"C:\\{OWN}\\PROBE HOLD {self.vectors_file(run)}"]

    def act(self, monitor, action, scratch):
        screen = monitor.screen(scratch)
        self.screens.append(screen)
        if action[0] == "screen":
            action[1].screen = screen
        else:
            mode = "read-only" if action[2] else "read-write"
            monitor.human(f"change floppy1 {action[1]} raw {mode}")

    def execute(self, user=None, timeout=STALL):
        """Boots FreeDOS once for every run added, then fills in each run's results. FAT has no users,
        so `user` must be None; `timeout` is how long the machine may go without reaching a hold."""
        if user is not None:
            raise ValueError("FreeDOS runs as no host user: FAT has neither users nor permissions")
        self.write_batch()
        scratch = tempfile.mkdtemp(prefix="dbconv-freedos-")
        try:
            disk = make_disk(os.path.join(scratch, "c.img"), 2 * folder_size(self.folder) + self.room)
            fill_disk(disk, self.folder)
            boot = self.boot_floppy(scratch)
            outcome = self.boot(boot, os.path.join(scratch, "c.img"), scratch, timeout)
            empty_disk(disk, self.folder)
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
        return self.collect(outcome)

    def boot_floppy(self, scratch):
        """A copy of the FreeDOS floppy with this session's CONFIG.SYS, AUTOEXEC.BAT and EXIT.COM."""
        boot = os.path.join(scratch, "boot.img")
        shutil.copy(image(), boot)
        os.chmod(boot, 0o644)
        put_on_image(boot, {"CONFIG.SYS": dos_text(CONFIG_SYS + self.config),
                            "AUTOEXEC.BAT": dos_text(AUTOEXEC_BAT), "EXIT.COM": EXIT_COM})
        return boot

    def boot(self, boot, disk, scratch, timeout):
        """Runs the machine to its end, doing what each hold asks; returns a line on how it ended."""
        monitor_path, console_path = os.path.join(scratch, "qmp"), os.path.join(scratch, "console")
        floppy = ["-drive", "if=floppy,index=1"]
        if self.floppy:
            floppy[1] += f",file={self.floppy[0]},format=raw" + (",readonly=on" if self.floppy[1] else "")
        command = [QEMU, "-accel", "tcg", *self.machine, "-m", str(self.memory), "-display", "none", "-nic", "none",
                   "-no-reboot", "-boot", "a",
                   "-drive", f"file={boot},format=raw,if=floppy,index=0", *floppy,
                   "-drive", f"file={disk},format=raw,if=ide,index=0",
                   "-device", f"isa-debug-exit,iobase={EXIT_PORT:#x},iosize=4",
                   "-qmp", f"unix:{monitor_path},server=on,wait=off",
                   "-chardev", f"socket,id=console,path={console_path},server=on,wait=off",
                   "-device", "isa-debugcon,iobase=0xe9,chardev=console"]
        with subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT) as machine:
            try:
                self.follow(machine, monitor_path, console_path, scratch, disk, timeout)
            except BaseException:
                machine.kill()
                raise
            said = machine.communicate()[0].decode("latin-1")
        if machine.returncode != ENDED:
            raise AssertionError(f"FreeDOS ended with {machine.returncode}, not through EXIT.COM; qemu said: {said}")
        return f"FreeDOS reached {self.holds_seen} of {len(self.holds)} holds; qemu said: {said}"

    def follow(self, machine, monitor_path, console_path, scratch, disk, timeout):
        """Does what each hold asks until the machine closes its debug console, at its end."""
        monitor = console = None
        try:
            while not (os.path.exists(monitor_path) and os.path.exists(console_path)):
                if machine.poll() is not None:
                    raise AssertionError("qemu did not start: " + machine.stdout.read().decode("latin-1"))
                time.sleep(0.01)
            monitor = Monitor(monitor_path)
            console = socket.socket(socket.AF_UNIX)
            console.connect(console_path)
            while True:
                ready, _, _ = select.select([console], [], [], timeout)
                if not ready:
                    shown = monitor.screen(scratch).rows_text()
                    raise AssertionError(f"FreeDOS stopped moving after {self.holds_seen} holds, "
                                         f"{len(self.recorded_now(disk))} runs; its screen:\n{shown}")
                signal = console.recv(64)
                if not signal:
                    break
                for _ in signal:
                    if self.holds_seen >= len(self.holds):
                        raise AssertionError("a hold that the session did not ask for")
                    self.act(monitor, self.holds[self.holds_seen], scratch)
                    self.holds_seen += 1
                    monitor.press_enter()
        finally:
            for end in (console, monitor):
                if end is not None:
                    end.close()

    def recorded_now(self, disk):
        """{run: status} that RC.TXT holds on the disk while the machine runs, for a message."""
        done = subprocess.run(["mtype", "-i", f"{disk}@@{PARTITION_OFFSET}", f"::{OWN}/RC.TXT"], capture_output=True)
        return done.stdout.decode("latin-1").splitlines()

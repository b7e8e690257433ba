"""Runs DOS programs in headless DOSBox, many runs in one session: a host folder
is C:, one batch holds every run, and for each run the batch records its exit
status (an ERRORLEVEL ladder, as DOSBox hands no ERRORLEVEL on), its standard
output (a redirection), the text screen it left (PROBE DUMP, straight after it)
and the interrupt vectors that the programs take (PROBE VECTORS), which must be
as the shell had them.

A DOSBox start costs most of a second, so a test gathers its runs into one
`Session` and looks at their results after `execute`.
"""

import os
import subprocess

from support.dos_runs import OWN, Session as BatchSession, dos_text

TIMEOUT = 240

CONFIGURATION = """\
[sdl]
output=surface
fullscreen=false
autolock=false
[dosbox]
machine=svga_s3
memsize=16
[render]
frameskip=10
[cpu]
core=normal
cycles=max
[mixer]
nosound=true
[midi]
mpu401=none
[sblaster]
sbtype=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
[dos]
xms=false
ems=false
umb=false
keyboardlayout=none
[autoexec]
@echo off
mount c "{folder}" -nocachedir
{mounts}c:
call \\{own}\\ALL.BAT
exit
"""


def status_ladder():
    """RC.BAT: 'if errorlevel N' holds for every N up to the status, so rising SETs leave the status
    itself in RC, which goes into RC.TXT after the run's number (the batch's first argument)."""
    lines = ["@echo off", "set RC="]
    lines += [f"if errorlevel {n} set RC={n}" for n in range(256)]
    lines += [f"echo %1 %RC%>>C:\\{OWN}\\RC.TXT", "set RC="]
    return dos_text(lines)


class Session(BatchSession):
    """The runs of one DOSBox start (dos_runs.Session); host folders and floppy images are its drives."""

    def __init__(self, folder, probe):
        super().__init__(folder, probe)
        self.mounts = []

    def mount_floppy(self, letter, image):
        """Mounts the FAT image `image` as drive `letter` (a floppy of a size DOSBox knows)."""
        self.mounts.append(f'imgmount {letter} "{image}" -t floppy')

    def after_lines(self, run, screen):
        lines = [f"call C:\\{OWN}\\RC.BAT {run.number}"]
        if screen:
            lines.append(f"C:\\{OWN}\\PROBE DUMP C:\\{OWN}\\S\\{run.number}.BIN")
        return lines + [f"C:\\{OWN}\\PROBE VECTORS {self.vectors_file(run)}"]

    def execute(self, user=None):
        """Starts DOSBox once for every run added, then fills in each run's results. With `user`
        (a user id) DOSBox runs as that user, whom the host's permissions then refuse what they refuse;
        every folder under C: is opened to it first."""
        with open(os.path.join(self.own, "RC.BAT"), "wb") as f:
            f.write(status_ladder())
        self.write_batch()
        configuration = os.path.join(self.own, "DOSBOX.CNF")
        with open(configuration, "w") as f:
            f.write(CONFIGURATION.format(folder=self.folder, own=OWN,
                                         mounts="".join(m + "\n" for m in self.mounts)))
        environment = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
                           HOME=self.own)
        command = ["dosbox", "-conf", configuration]
        if user is not None:
            command = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups"] + command
            for top, folders, _ in os.walk(self.folder):
                for name in folders:
                    os.chmod(os.path.join(top, name), 0o777)
        try:
            completed = subprocess.run(command, env=environment,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT, timeout=TIMEOUT)
        except subprocess.TimeoutExpired as stopped:
            raise AssertionError(f"DOSBox did not end within {TIMEOUT} s; recorded: {self.recorded()}") from stopped
        return self.collect("DOSBox said:\n" + completed.stdout.decode("latin-1")[-2000:])

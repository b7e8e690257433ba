"""The wine that runs the Windows build's programs: the loader that starts them
(DBCONV_LAUNCHER, as CTest sets it for that build) and the commands of wine's
own cmd, for what only cmd does (a batch file, mklink, chcp, color).
"""

import os


def loader():
    """The build's wine loader."""
    return os.environ["DBCONV_LAUNCHER"]


def cmd(*words):
    """The command that has wine's cmd carry out `words` (cmd /c WORDS) and end."""
    return [loader(), "cmd", "/c", *words]

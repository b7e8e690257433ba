"""Where the tests find their files: the checkout, the shared folder of real
files beside it (../shared, or DBCONV_SHARED as CTest sets it) and its real
tables and indexes; and a file's bytes or digest.
"""

import hashlib
import os

TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE = os.path.dirname(TESTS)


def shared_path(*parts):
    """A path inside the shared folder beside the checkout (DBCONV_SHARED, as CTest sets it, or ../shared)."""
    return os.path.join(os.environ.get("DBCONV_SHARED") or os.path.join(SOURCE, "..", "shared"), *parts)


def fixtures_dir(kind):
    """The folder of real files of `kind` (dbf, mdx), or None when it is not present."""
    path = shared_path("fixtures", kind)
    return path if os.path.isdir(path) else None


def files_in(folder, extension=""):
    """(name, path) of each file in `folder` whose name ends in `extension` (any letter case), by name."""
    if folder is None:
        raise AssertionError("no such folder: the shared fixtures are not present")
    return [(n, os.path.join(folder, n)) for n in sorted(os.listdir(folder)) if n.lower().endswith(extension)]


def contents_of(path):
    with open(path, "rb") as f:
        return f.read()


def sha256(path):
    return hashlib.sha256(contents_of(path)).hexdigest()

"""The ctest runner of the test scripts: main() runs one group of a script's
cases as one ctest test, skips it with the reason where something it needs is
missing (a Need: a tool, ../shared, root), and leaves out what cannot apply to
the host under test.
"""

import os
import shutil
import sys
import unittest

from support import places
from support.programs import host

# A script's cases fall into groups, each registered as a ctest test of its own
# (dbconv_python_test(NAME SCRIPT GROUP GROUP) in tests/CMakeLists.txt), so that
# cases that always run never share a test with cases that may not: an unmarked
# case is in the group that always runs, and a Group marks the others with what
# they need (../shared, root, a tool). A group whose need is missing here does not
# run, and its test shows as skipped with the reason; so does a test in which any
# case skipped itself. A case that cannot apply to a host (a Unix permission
# under wine) is marked not_on that host and is not collected there at all.


def missing_tools(tools):
    """A message naming the tools of `tools` that are not on PATH, or None when all are there."""
    missing = [t for t in tools if shutil.which(t) is None]
    return "missing " + ", ".join(missing) + " (tools/install-deps.sh --test installs it)" if missing else None


def in_ci():
    return os.environ.get("CI") == "true"


SKIPPED = 77  # CTest's SKIP_RETURN_CODE for the scripts


class Need:
    """Something that a group of cases needs from this machine. `missing()` gives None when it is here,
    else the reason the group cannot run. Under CI=true a missing need fails the test, unless
    `ci_may_lack` (CI need not run as root)."""

    def __init__(self, missing, ci_may_lack=False):
        self.missing = missing
        self.ci_may_lack = ci_may_lack


def tools_need(tools):
    """The tools of `tools` on PATH."""
    return Need(lambda: missing_tools(tools))


def shared_need(*parts):
    """The folder ../shared/PARTS beside the checkout."""
    def missing():
        path = places.shared_path(*parts)
        return None if os.path.isdir(path) else f"{os.path.normpath(path)} is not present (../shared beside the checkout)"
    return Need(missing)


ROOT = Need(lambda: None if os.geteuid() == 0 else "needs root (run ctest as root)", ci_may_lack=True)


class Group:
    """A group of cases, named as its ctest registration names it, that runs only where `needs` are met.
    Used as a decorator on a test class or method."""

    def __init__(self, name, *needs):
        self.name = name
        self.needs = needs

    def __call__(self, target):
        target.dbconv_group = self
        return target


ALWAYS = Group("")
# The cases on the real tables and indexes of ../shared/fixtures.
FIXTURES = Group("fixtures", shared_need("fixtures"))


def not_on(host_name, reason):
    """Leaves the decorated test class or method out on `host_name`, for `reason`."""
    def mark(target):
        target.dbconv_not_on = dict(getattr(target, "dbconv_not_on", {}), **{host_name: reason})
        return target
    return mark


def only_on(host_name, reason):
    """Leaves the decorated test class or method out on every host but `host_name`, for `reason`."""
    def mark(target):
        target.dbconv_only_on = (host_name, reason)
        return target
    return mark


def _cases(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from _cases(item)
        else:
            yield item


def _mark(case, name, default=None):
    """A mark of the case's method, else of its class."""
    method = getattr(type(case), case._testMethodName, None)
    return getattr(method, name, getattr(type(case), name, default))


def _left_out_here(case):
    """Why `case` does not apply to this host, or None."""
    only = _mark(case, "dbconv_only_on")
    if only and only[0] != host():
        return only[1]
    return _mark(case, "dbconv_not_on", {}).get(host())


def _label(case):
    return case.id().removeprefix("__main__.")


def group_cases(module, name=""):
    """The cases of the test script `module` in the group `name` (by default the unmarked ones) that apply to
    this host, in order: those that main() runs for that group, for a script that runs another's cases."""
    every = _cases(unittest.defaultTestLoader.loadTestsFromModule(module))
    return [case for case in every if _mark(case, "dbconv_group", ALWAYS).name == name and _left_out_here(case) is None]


def _registered_groups(script):
    """The groups of `script` that ctest registers, from the list that CMake writes (DBCONV_GROUPS_FILE),
    or None outside ctest."""
    listing = os.environ.get("DBCONV_GROUPS_FILE")
    if not listing:
        return None
    groups = set()
    with open(listing) as f:
        for line in f.read().splitlines():
            path, _, group = line.partition("\t")
            if os.path.realpath(path) == script:
                groups.add(group)
    return groups


def _stop(status, lines):
    for line in lines:
        print(line)
    sys.stdout.flush()
    sys.exit(status)


def stop_unless_met(needs, lines=()):
    """Ends the script, after `lines`, when one of `needs` is missing: skipped (77) with the line
    "skipped: <reason>", or failed under CI=true, which must have everything (but what CI may lack)."""
    for need in needs:
        reason = need.missing()
        if reason is None:
            continue
        if in_ci() and not need.ci_may_lack:
            _stop(1, list(lines) + ["CI must have everything the tests need: " + reason])
        _stop(SKIPPED, list(lines) + ["skipped: " + reason])


def main(tools=(), needs=(), not_here=()):
    """Runs one group of the calling script's cases as one ctest test: the group named by --group NAME,
    or the unmarked cases; further arguments keep only the cases whose names hold one of them.

    `tools` and `needs` are what every group of the script needs; `not_here` lists (case, reason) of
    what the script leaves out on this host beyond its marked cases, said with the unmarked cases. The exit status is
    0 when every case ran and passed, 1 when one failed, and 77 (skipped) when a need is missing or a
    case skipped, with a line "skipped: <case>: <reason>" for each. Under CI=true a missing need fails
    (but for those that CI may lack), and so does a case that skips itself: where everything is
    installed, a case that may skip belongs in a group of its own."""
    arguments = sys.argv[1:]
    name = ""
    if "--group" in arguments:
        at = arguments.index("--group")
        name = arguments[at + 1]
        del arguments[at:at + 2]
    module = sys.modules["__main__"]
    script = os.path.realpath(module.__file__)
    every = list(_cases(unittest.defaultTestLoader.loadTestsFromModule(module)))
    here = [case for case in every if _left_out_here(case) is None]
    groups_here = {_mark(case, "dbconv_group", ALWAYS).name for case in here}
    registered = _registered_groups(script)
    if registered is not None and registered != groups_here:
        _stop(1, [f"no ctest test runs the group {g!r} of this script on {host()}: register it with "
                  f"dbconv_python_test(... GROUP {g})" for g in sorted(groups_here - registered)]
              + [f"the group {g!r} has no case on {host()}, but a ctest test runs it" for g in
                 sorted(registered - groups_here)])
    chosen = [case for case in every if _mark(case, "dbconv_group", ALWAYS).name == name]
    lines = [f"not on {host()}: {_label(case)}: {_left_out_here(case)}" for case in chosen if _left_out_here(case)]
    if not name:
        lines += [f"not on {host()}: {what}: {reason}" for what, reason in not_here]
    chosen = [case for case in chosen if _left_out_here(case) is None
              and (not arguments or any(a in case.id() for a in arguments))]
    if not chosen:
        _stop(1, lines + [f"no case of the group {name!r} runs on {host()}"])
    group = _mark(chosen[0], "dbconv_group", ALWAYS)
    stop_unless_met((tools_need(tools),) + tuple(needs) + group.needs, lines)
    for line in lines:
        print(line)
    sys.stdout.flush()
    result = unittest.TextTestRunner(verbosity=2).run(unittest.TestSuite(chosen))
    sys.stderr.flush()
    skipped = [f"skipped: {_label(case)}: {reason}" for case, reason in result.skipped]
    if skipped and in_ci():
        _stop(1, skipped + ["under CI=true every case must run: a case that may skip belongs in a group "
                            "of its own (support.runner.Group)"])
    _stop(1 if not result.wasSuccessful() else SKIPPED if skipped else 0, skipped)

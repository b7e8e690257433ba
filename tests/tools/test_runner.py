"""The test scripts' runner, support.runner.main, on a script of its own: the exit
status that ctest reads (0 passed, 1 failed, 77 skipped) and the lines that say
why, for each group of cases, each need met or missing, under CI=true and not,
on each host, and with the groups that ctest registers for the script.
"""

import os
import subprocess
import sys

from support import process, runner

SCRIPT = '''
import os, unittest
from support import runner

MISSING = runner.Group("missing", runner.Need(lambda: "no widget here"))
LACKED = runner.Group("lacked", runner.Need(lambda: "not root here", ci_may_lack=True))
PRESENT = runner.Group("present", runner.Need(lambda: None))
MIXED = runner.Group("mixed")


class T(unittest.TestCase):
    def test_passes(self):
        pass

    @runner.not_on("linux", "a Windows matter")
    def test_elsewhere(self):
        self.fail("collected where it does not apply")

    @runner.only_on("linux", "a Linux matter")
    def test_here_alone(self):
        pass

    @MISSING
    def test_needs_a_widget(self):
        self.fail("ran without its need")

    @LACKED
    def test_needs_root(self):
        self.fail("ran without its need")

    @PRESENT
    def test_skips_itself(self):
        for n in (1, 2):
            with self.subTest(n=n):
                self.skipTest("no gadget")

    @MIXED
    def test_fails(self):
        self.fail("a real fault")

    @MIXED
    def test_skips(self):
        self.skipTest("no gadget")


if __name__ == "__main__":
    runner.main(tools=os.environ.get("RUNNER_TOOLS", "").split())
'''

ELSEWHERE = "not on linux: T.test_elsewhere: a Windows matter"
SKIPPED_CASES = ["skipped: T.test_skips_itself (n=1): no gadget", "skipped: T.test_skips_itself (n=2): no gadget"]
ALL_GROUPS = ["", "missing", "lacked", "present", "mixed"]

# (what, arguments, environment, groups that ctest registers or None, exit status, lines it prints)
CASES = [
    ("the cases that always run, all passing", [], {}, ALL_GROUPS, 0, [ELSEWHERE]),
    ("a need missing: the group is skipped with the reason", ["--group", "missing"], {}, None, 77,
     ["skipped: no widget here"]),
    ("a need missing under CI: fails", ["--group", "missing"], {"CI": "true"}, None, 1,
     ["CI must have everything the tests need: no widget here"]),
    ("a need that CI may lack, under CI: skipped", ["--group", "lacked"], {"CI": "true"}, None, 77,
     ["skipped: not root here"]),
    ("a tool missing, for every group", [], {"RUNNER_TOOLS": "dbconv-no-such-tool"}, None, 77,
     [ELSEWHERE, "skipped: missing dbconv-no-such-tool (tools/install-deps.sh --test installs it)"]),
    ("a case that skips itself: skipped, each skip said", ["--group", "present"], {}, None, 77, SKIPPED_CASES),
    ("a case that skips itself under CI: fails", ["--group", "present"], {"CI": "true"}, None, 1,
     SKIPPED_CASES + ["under CI=true every case must run: a case that may skip belongs in a group of its own "
                      "(support.runner.Group)"]),
    ("a failure beside a skip: failed", ["--group", "mixed"], {}, None, 1, ["skipped: T.test_skips: no gadget"]),
    ("on windows the Windows case runs, and the Linux one is left out", [], {"DBCONV_HOST": "windows"}, None, 1,
     ["not on windows: T.test_here_alone: a Linux matter"]),
    ("a group that no ctest test runs", [], {}, ["", "missing", "lacked", "present"], 1,
     ["no ctest test runs the group 'mixed' of this script on linux: register it with "
      "dbconv_python_test(... GROUP mixed)"]),
    ("a registered group without a case", [], {}, ALL_GROUPS + ["gone"], 1,
     ["the group 'gone' has no case on linux, but a ctest test runs it"]),
    ("a group the script lacks", ["--group", "gone"], {}, None, 1, ["no case of the group 'gone' runs on linux"]),
]


class RunnerTest(process.FolderTest):
    def test_statuses_and_lines(self):
        script = self.write("script.py", SCRIPT.encode())
        for what, arguments, environment, registered, status, lines in CASES:
            with self.subTest(what):
                env = {k: v for k, v in os.environ.items() if k not in ("CI", "DBCONV_HOST", "DBCONV_GROUPS_FILE")}
                env.update(environment)
                if registered is not None:
                    env["DBCONV_GROUPS_FILE"] = self.write(
                        "groups.txt", "".join(f"{script}\t{g}\n" for g in registered).encode())
                done = subprocess.run([sys.executable, script] + arguments, env=env, stdin=subprocess.DEVNULL,
                                      capture_output=True, text=True, timeout=60)
                self.assertEqual((done.returncode, done.stdout.splitlines()), (status, lines), done.stderr)
                if what.startswith("on windows"):
                    self.assertIn("collected where it does not apply", done.stderr)


if __name__ == "__main__":
    runner.main()

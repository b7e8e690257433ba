"""tools/install-deps.sh in a copy of its tree with package lists of its own,
against stand-ins for apt-get, dpkg, dpkg-query, sudo and id that record what
they are asked: it installs exactly the listed packages that are missing,
through sudo only when not root, adds another architecture to dpkg only when
a missing package needs it, and runs the further steps as the caller.
"""

import os
import shutil
import subprocess

from support import places, process, runner

SCRIPT = os.path.join(places.SOURCE, "tools", "install-deps.sh")
LISTS = {
    "base.txt": "# the build\nalpha\nbeta  # with a comment\n\n",
    "more.txt": "gamma\nlocal-tool unless-command present-tool\nnodepkg unless-command absent-tool\n",
    "foreign.txt": "other:i386\nnative:amd64\n",
}
# Stand-ins: each records its call in $RECORD; dpkg-query knows the packages in $INSTALLED.
STUBS = {
    "apt-get": 'echo "${UNDER_SUDO:+sudo }apt-get $* [frontend=${DEBIAN_FRONTEND:-}]" >>"$RECORD"\n',
    "dpkg-query": 'for p in $INSTALLED; do [ "$p" = "${@: -1}" ] && { printf "ii "; exit 0; }; done\n'
                  'echo "no packages found matching ${@: -1}" >&2; exit 1\n',
    "dpkg": 'case "$1" in --print-architecture) echo amd64 ;; --print-foreign-architectures) echo "$FOREIGN" ;;\n'
            '*) echo "${UNDER_SUDO:+sudo }dpkg $*" >>"$RECORD" ;; esac\n',
    "sudo": 'UNDER_SUDO=1 exec "$@"\n',
    "id": '[ "$1" = -u ] && echo "$UID_OF_CALLER"\n',
    "present-tool": "exit 0\n",
}
REAL_TOOLS = ("bash", "dirname", "sed", "sort", "env", "grep")
INSTALL = "install -y -qq --no-install-recommends"

# (what, mode, caller's uid, sudo there, installed, foreign architectures, expected exit status, expected calls)
CASES = [
    ("root, build: the build list only, apt without sudo", "--build", 0, True, "beta", "", 0,
     ["apt-get update -qq [frontend=]", f"apt-get {INSTALL} alpha [frontend=noninteractive]"]),
    ("user, test: every list, i386 added, through sudo; the step as the user", "--test", 1000, True, "alpha beta",
     "", 0,
     ["sudo dpkg --add-architecture i386", "sudo apt-get update -qq [frontend=]",
      f"sudo apt-get {INSTALL} gamma native:amd64 nodepkg other:i386 [frontend=noninteractive]", "step as 1000"]),
    ("root, test, i386 known already: not added again", "--test", 0, True, "alpha beta gamma nodepkg native:amd64",
     "i386", 0,
     ["apt-get update -qq [frontend=]", f"apt-get {INSTALL} other:i386 [frontend=noninteractive]", "step as 0"]),
    ("root, test, all there: no apt and no dpkg at all", "--test", 0, True,
     "alpha beta gamma nodepkg native:amd64 other:i386", "", 0, ["step as 0"]),
    ("user without sudo, something missing: stops", "--build", 1000, False, "", "", 1, []),
    ("user without sudo, nothing missing: fine", "--build", 1000, False, "alpha beta", "", 0, []),
]


class InstallDepsTest(process.FolderTest):
    def make_tree(self, with_sudo):
        """The script in a tree of its own, and a PATH of stand-ins and the few real tools it uses."""
        tree = self.path("tree")
        os.makedirs(os.path.join(tree, "tools"))
        shutil.copy(SCRIPT, os.path.join(tree, "tools"))
        os.makedirs(os.path.join(tree, ".ci", "packages"))
        for name, text in LISTS.items():
            with open(os.path.join(tree, ".ci", "packages", name), "w") as f:
                f.write(text)
        os.makedirs(os.path.join(tree, ".ci", "install.d"))
        with open(os.path.join(tree, ".ci", "install.d", "step.sh"), "w") as f:
            f.write('echo "step as $(id -u)" >>"$RECORD"\n')
        bin_folder = self.path("bin")
        os.mkdir(bin_folder)
        for name, body in STUBS.items():
            if name == "sudo" and not with_sudo:
                continue
            with open(os.path.join(bin_folder, name), "w") as f:
                f.write("#!/bin/bash\n" + body)
            os.chmod(os.path.join(bin_folder, name), 0o755)
        for tool in REAL_TOOLS:
            os.symlink(shutil.which(tool), os.path.join(bin_folder, tool))
        return os.path.join(tree, "tools", "install-deps.sh"), bin_folder

    def test_installs_what_is_missing(self):
        for what, mode, uid, with_sudo, installed, foreign, status, calls in CASES:
            with self.subTest(what):
                shutil.rmtree(self.folder)
                os.mkdir(self.folder)
                script, bin_folder = self.make_tree(with_sudo)
                record = self.path("record")
                open(record, "w").close()
                env = {"PATH": bin_folder, "RECORD": record, "INSTALLED": installed, "UID_OF_CALLER": str(uid),
                       "FOREIGN": foreign}
                done = subprocess.run([shutil.which("bash"), script, mode], env=env, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                message = done.stderr.decode(errors="replace")
                self.assertEqual(done.returncode, status, message)
                with open(record) as f:
                    self.assertEqual(f.read().splitlines(), calls)
                if status != 0:
                    self.assertIn("needs root, and there is no sudo", message)

    def test_refuses_an_unknown_mode(self):
        done = subprocess.run(["bash", SCRIPT, "--everything"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(done.returncode, 2)
        self.assertIn(b"usage: tools/install-deps.sh --build | --test", done.stderr)


if __name__ == "__main__":
    runner.main()

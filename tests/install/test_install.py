"""`cmake --install` of this build into a temporary prefix: the programs in
bin/, the manual pages in share/man/man1, the examples, the README and its
pages of docs/ in share/doc/dbconv, and the installed programs working on the
examples.
"""

import os
import subprocess

from support import process, runner
import installed_tree


class InstallTest(process.FolderTest):
    def test_install_into_a_prefix(self):
        prefix = self.path("prefix")
        done = subprocess.run([os.environ["DBCONV_CMAKE"], "--install", os.environ["DBCONV_BUILD"],
                               "--prefix", prefix], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.assertEqual(done.returncode, 0, done.stdout.decode(errors="replace"))
        installed_tree.check_tree(self, prefix)


if __name__ == "__main__":
    runner.main()

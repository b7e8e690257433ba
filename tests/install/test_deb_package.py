"""The Debian package: `cpack -G DEB` of this build, into a temporary folder,
makes dbconv_VERSION_ARCH.deb with the project's control fields and the
installation under /usr, the unpacked programs work, its changelog is
CHANGELOG.md's, and lintian finds nothing to warn of.
"""

import datetime
import email.utils
import gzip
import os
import re
import subprocess

from support import places, process, runner
import installed_tree

# cpack itself comes with CMake; dpkg-shlibdeps and file make the Depends line;
# dpkg-parsechangelog (dpkg-dev, as dpkg-shlibdeps) reads the changelog back.
TOOLS = ("dpkg-deb", "dpkg-shlibdeps", "file", "dpkg", "dpkg-parsechangelog", "lintian")

CONTROL = {
    "Package": "dbconv",
    "Maintainer": "dbconv project <dbconv@example.invalid>",
    "Section": "utils",
    "Priority": "optional",
}


def newest_release():
    """The version, date and text of the newest release of CHANGELOG.md."""
    with open(os.path.join(places.SOURCE, "CHANGELOG.md"), encoding="utf-8") as f:
        text = f.read()
    heading = re.search(r"^## (\S+) - (\d{4})-(\d\d)-(\d\d)\n", text, re.M)
    end = text.find("\n## ", heading.end())
    return (heading.group(1), datetime.datetime(*map(int, heading.groups()[1:]), tzinfo=datetime.timezone.utc),
            text[heading.end():end if end >= 0 else None])


def words(text):
    """`text` with every run of white space as one blank, and each item's mark as "*"."""
    return " ".join(re.sub(r"(^|\n)\s*[-*] ", r"\1* ", text.strip()).split())


def output_of(command):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise AssertionError(f"{command} failed:\n" + done.stderr.decode(errors="replace"))
    return done.stdout.decode()


class DebPackageTest(process.FolderTest):
    @classmethod
    def setUpClass(cls):
        cls.version = os.environ["DBCONV_VERSION"]
        cls.architecture = output_of(["dpkg", "--print-architecture"]).strip()

    def build_package(self):
        config = os.path.join(os.environ["DBCONV_BUILD"], "CPackConfig.cmake")
        output_of([os.environ["DBCONV_CPACK"], "--config", config, "-G", "DEB", "-B", self.folder])
        debs = [n for n in os.listdir(self.folder) if n.endswith(".deb")]
        self.assertEqual(debs, [f"dbconv_{self.version}_{self.architecture}.deb"])
        return self.path(debs[0])

    def test_package(self):
        deb = self.build_package()

        fields = installed_tree.control_fields(output_of(["dpkg-deb", "-I", deb, "control"]))
        for name, value in CONTROL.items():
            self.assertEqual(fields.get(name), value, name)
        self.assertEqual(fields.get("Version"), self.version)
        self.assertEqual(fields.get("Architecture"), self.architecture)
        summary, *body = fields.get("Description", "").split("\n")
        self.assertTrue(summary and body, "the description wants a summary and a longer text")
        self.assertRegex(fields.get("Depends", ""), r"(^|, )libc6 \(>= [0-9.]+\)")

        listing = output_of(["dpkg-deb", "-c", deb]).splitlines()
        files = {}
        for line in listing:
            mode, owner, _size, _date, _time, path = re.split(r"\s+", line, maxsplit=5)
            self.assertEqual(owner, "root/root", path)
            if mode.startswith("-"):
                files[path] = mode
        self.assertEqual(sorted(files), ["./usr/" + f for f in installed_tree.expected_files()])
        for p in installed_tree.PROGRAMS:
            self.assertEqual(files["./usr/bin/" + p], "-rwxr-xr-x", p)

        unpacked = self.path("unpacked")
        output_of(["dpkg-deb", "-x", deb, unpacked])
        installed_tree.check_tree(self, os.path.join(unpacked, "usr"))
        self.check_changelog(os.path.join(unpacked, "usr", installed_tree.DOC, "changelog.gz"))
        with self.subTest("lintian"):
            self.check_lintian(deb)

    def check_changelog(self, path):
        """The changelog's newest entry, as dpkg reads it, is CHANGELOG.md's newest release."""
        with gzip.open(path) as f:
            self.assertTrue(f.read(), "an empty changelog")
        fields = installed_tree.control_fields(output_of(["dpkg-parsechangelog", "-l", path]))
        version, date, text = newest_release()
        self.assertEqual(version, self.version, "the newest release of CHANGELOG.md is the project's version")
        self.assertEqual((fields.get("Source"), fields.get("Version")), ("dbconv", version))
        self.assertEqual(fields.get("Maintainer"), CONTROL["Maintainer"])
        self.assertEqual(email.utils.parsedate_to_datetime(fields.get("Date")), date)
        changes = [line for line in fields.get("Changes", "").strip().split("\n")[1:] if line != "."]
        self.assertEqual(words("\n".join(changes)), words(text))

    def check_lintian(self, deb):
        """lintian reports no error and no warning on the package."""
        done = subprocess.run(["lintian", deb], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        report = done.stdout.decode(errors="replace")
        self.assertEqual([line for line in report.splitlines() if line[:2] in ("E:", "W:")], [], report)


if __name__ == "__main__":
    runner.main(TOOLS)

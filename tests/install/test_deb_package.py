"""The Debian package: `cpack -G DEB` of this build, into a temporary folder,
makes dbconv_VERSION_ARCH.deb with the project's control fields and the
installation under /usr, and the unpacked programs work.
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import e2e_support as e2e  # noqa: E402
import installed_tree  # noqa: E402

# cpack itself comes with CMake; dpkg-shlibdeps and file make the Depends line.
TOOLS = ("dpkg-deb", "dpkg-shlibdeps", "file", "dpkg")

CONTROL = {
    "Package": "dbconv",
    "Maintainer": "dbconv project <dbconv@example.invalid>",
    "Section": "utils",
    "Priority": "optional",
}


def output_of(command):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise AssertionError(f"{command} failed:\n" + done.stderr.decode(errors="replace"))
    return done.stdout.decode()


def control_fields(text):
    """The fields of a control file; a continued field keeps its lines, joined by LF."""
    fields = {}
    name = None
    for line in text.splitlines():
        if line.startswith(" ") and name:
            fields[name] += "\n" + line[1:]
        elif ":" in line:
            name, value = line.split(":", 1)
            fields[name] = value.strip()
    return fields


class DebPackageTest(e2e.FolderTest):
    @classmethod
    def setUpClass(cls):
        e2e.skip_on_windows("the Windows programs are packaged as a .zip, which tests/windows checks")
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

        fields = control_fields(output_of(["dpkg-deb", "-I", deb, "control"]))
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


if __name__ == "__main__":
    e2e.main(TOOLS)

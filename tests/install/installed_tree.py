"""What an installation holds, and the check that an installed tree (a
temporary prefix, or the unpacked .deb's usr/) is complete and works: its
programs convert its own copies of the examples as the built programs do, the
README has its pages of docs/ beside it, and its copyright file carries
LICENSE's terms.
"""

import gzip
import os
import shutil
import tempfile

from support import examples, places, programs

PROGRAMS = tuple(program.name for program in programs.PROGRAMS)
DOC = "share/doc/dbconv"


def gzipped(name):
    # The build compresses the manual pages and the changelog when it finds gzip, as Debian keeps them.
    return name + (".gz" if shutil.which("gzip") else "")


def man_page_name(program):
    return gzipped(program + ".1")


def expected_files():
    """Every file an installation holds, relative to its prefix."""
    files = ["bin/" + p for p in PROGRAMS]
    files += ["share/man/man1/" + man_page_name(p) for p in PROGRAMS]
    files += [DOC + "/README.md", DOC + "/copyright", DOC + "/" + gzipped("changelog")]
    files += [DOC + "/" + page for page in doc_pages()]
    files += [DOC + "/examples/" + name for name in examples.EXAMPLES]
    return sorted(set(files))


def doc_pages():
    """The pages of docs/ that the README links to, as the checkout holds them beside it."""
    return ["docs/" + name for name in sorted(os.listdir(os.path.join(places.SOURCE, "docs"))) if name.endswith(".md")]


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


def check_copyright(test, path):
    """Asserts that `path` is a machine-readable copyright file with LICENSE's holders and terms, as MIT."""
    with open(path, encoding="utf-8") as f:
        fields = control_fields(f.read())
    test.assertEqual(fields.get("Format"), "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
    test.assertEqual(fields.get("Files"), "*")
    licence = source_file("LICENSE").decode("utf-8")
    holders, terms = licence.split("Copyright (c) ", 1)[1].split("\n", 1)
    test.assertEqual(fields.get("Copyright"), holders)
    name, *lines = fields.get("License", "").split("\n")
    test.assertEqual(name, "MIT")
    test.assertEqual("\n".join("" if line == "." else line for line in lines), terms.strip())


def files_under(root):
    found = []
    for folder, _, names in os.walk(root):
        found += [os.path.relpath(os.path.join(folder, n), root) for n in names]
    return sorted(found)


def read_page(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rb") as f:
        return f.read()


def source_file(*parts):
    with open(os.path.join(places.SOURCE, *parts), "rb") as f:
        return f.read()


def check_tree(test, root):
    """Asserts that the installation under `root` is complete and that its programs work."""
    test.assertEqual(files_under(root), expected_files())
    for p in PROGRAMS:
        test.assertTrue(os.access(os.path.join(root, "bin", p), os.X_OK), p)
        test.assertEqual(read_page(os.path.join(root, "share/man/man1", man_page_name(p))),
                         source_file("man", p + ".1"))
    for page in ["README.md"] + doc_pages():
        test.assertEqual(source_file(page), read_page(os.path.join(root, DOC, page)), page)
    for name in examples.EXAMPLES:
        with open(os.path.join(root, DOC, "examples", name), "rb") as f:
            test.assertEqual(f.read(), source_file("examples", name), name)
    check_copyright(test, os.path.join(root, DOC, "copyright"))
    for program_name, input_file, base, output in examples.EXAMPLE_RUNS:
        with test.subTest(program=program_name):
            with tempfile.TemporaryDirectory() as built_folder, tempfile.TemporaryDirectory() as folder:
                built, _ = examples.run_example(programs.path(program_name), input_file, base, output,
                                           os.path.join(places.SOURCE, "examples"), built_folder)
                result, written = examples.run_example(os.path.join(root, "bin", program_name), input_file, base,
                                                  output, os.path.join(root, DOC, "examples"), folder)
                test.assertEqual((result.status, result.stdout), (0, b""))
                test.assertEqual(result.lines, built.lines)
                test.assertEqual(written, examples.expected_output(program_name, output))

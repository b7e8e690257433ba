"""What an installation holds, and the check that an installed tree (a
temporary prefix, or the unpacked .deb's usr/) is complete and works: its
programs convert its own copies of the examples as the built programs do.
"""

import gzip
import os
import shutil
import tempfile

import e2e_support as e2e
import make_examples

PROGRAMS = ("sdfout", "tagprg", "fldprg")
DOC = "share/doc/dbconv"


def man_page_name(program):
    # The build compresses the pages when it finds gzip, as Debian keeps them.
    return program + (".1.gz" if shutil.which("gzip") else ".1")


def expected_files():
    """Every file an installation holds, relative to its prefix."""
    files = ["bin/" + p for p in PROGRAMS]
    files += ["share/man/man1/" + man_page_name(p) for p in PROGRAMS]
    files += [DOC + "/README.md"]
    files += [DOC + "/examples/" + name for name in make_examples.EXAMPLES]
    return sorted(set(files))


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
    with open(os.path.join(e2e.SOURCE, *parts), "rb") as f:
        return f.read()


def check_tree(test, root):
    """Asserts that the installation under `root` is complete and that its programs work."""
    test.assertEqual(files_under(root), expected_files())
    for p in PROGRAMS:
        test.assertTrue(os.access(os.path.join(root, "bin", p), os.X_OK), p)
        test.assertEqual(read_page(os.path.join(root, "share/man/man1", man_page_name(p))),
                         source_file("man", p + ".1"))
    test.assertEqual(source_file("README.md"), read_page(os.path.join(root, DOC, "README.md")))
    for name in make_examples.EXAMPLES:
        with open(os.path.join(root, DOC, "examples", name), "rb") as f:
            test.assertEqual(f.read(), source_file("examples", name), name)
    for program_name, input_file, base, output in e2e.EXAMPLE_RUNS:
        with test.subTest(program=program_name):
            with tempfile.TemporaryDirectory() as built_folder, tempfile.TemporaryDirectory() as folder:
                built, _ = e2e.run_example(e2e.program(program_name), input_file, base, output,
                                           os.path.join(e2e.SOURCE, "examples"), built_folder)
                result, written = e2e.run_example(os.path.join(root, "bin", program_name), input_file, base,
                                                  output, os.path.join(root, DOC, "examples"), folder)
                test.assertEqual((result.status, result.stdout), (0, b""))
                test.assertEqual(result.lines, built.lines)
                test.assertEqual(written, e2e.expected_output(program_name, output))

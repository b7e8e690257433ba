"""The DOS programs against the Linux ones, each case's runs in one session of
DOSBox or FreeDOS (dos_support.dos_runner): on every example, crafted input, real
fixture (under an 8.3 name) and producer's table, and on the frame's own cases
that DOS can name, each .COM and the Linux program of the same sources give the
same files, exit status, console lines (read from video memory on DOS) and
failure number (its location is a place in each binary, so it is compared by
form alone). The real fixtures (from ../shared) and the producers' tables are
groups of their own.
"""

import os
import re

from support import dbfbuild, examples, mdxbuild, process, producers, programs, runner, same_as_native
import dos_support as dos

# What the Linux tests try that DOS cannot say, and why; the run lists them.
NOT_ON_DOS = [
    ("a base name longer than 8.3", "DOS cuts every name to 8.3 itself, so a long name names another file"),
    ("a base name of 5000 bytes", "the DOS command tail holds at most 127 bytes"),
    ("names that differ in case alone", "DOS names are case-blind: ORDERS.DBF and Orders.dbf are one file"),
    ("an output linked to /dev/full", "FAT has no links (an output linked to the input is in test_same_file)"),
    ("a read-only folder, an unreadable input, another user", "FAT has neither permissions nor users"),
    ("an input from a pipe or a FIFO", "DOS has no named pipes"),
    ("a closed standard input, output or error", "DOS gives every program its five standard handles"),
    ("faults injected into the C library", "the DOS programs call DOS, not a C library"),
]
# TAGPRG.COM keeps at most this many tags in its one segment, the most dBASE IV makes in one index,
# so every index of dBASE IV converts; one that counts more stops it with DOS's 008, not enough
# memory, where the Linux tagprg converts it.
TAGS_ON_DOS = 47
TAG_COUNT_OFFSET = mdxbuild.TAG_COUNT_OFFSET
EIGHT_THREE = re.compile(r"[A-Z0-9_~!#$%&'()@^`{}-]{1,8}(\.[A-Z0-9_~!#$%&'()@^`{}-]{1,3})?")


def eight_three(stem, taken):
    """An 8.3 base name for a fixture's `stem`, not in `taken`."""
    name = re.sub(r"[^A-Z0-9_]", "", stem.upper())[:8] or "T"
    count = 1
    while name in taken:
        suffix = f"~{count}"
        name, count = name[:8 - len(suffix)] + suffix, count + 1
    taken.add(name)
    return name


class Case:
    """One run: `program` with `args` in a folder holding `files` ({name: bytes, or None for a folder})."""

    def __init__(self, label, program, files, args):
        self.label, self.program, self.files, self.args = label, program, files, list(args)


def input_cases():
    """Each program on the examples and the crafted seeds, as T."""
    cases = []
    for program, extension in ((p.name, p.input_extension) for p in programs.PROGRAMS):
        for label, source in same_as_native.inputs_of(program):
            with open(source, "rb") as f:
                cases.append(Case(label, program, {"T" + extension.upper(): f.read()}, ["T"]))
    return cases


def real_cases():
    """Each program on the real fixtures, each under an 8.3 name of its own."""
    cases = []
    for program, extension in ((p.name, p.input_extension) for p in programs.PROGRAMS):
        taken = set()
        for label, source in same_as_native.real_inputs_of(program):
            with open(source, "rb") as f:
                data = f.read()
            base = eight_three(os.path.splitext(os.path.basename(source))[0], taken)
            cases.append(Case(label, program, {base + extension.upper(): data}, [base]))
    return cases


def crafted_cases():
    """Inputs that the Linux end-to-end tests build, chosen for what a small host might get wrong:
    buffers refilled many times, the widest lines, as many tags as DOS keeps (with long keys, so that
    the script passes through the write-behind several times), one more, 255, and long expressions."""
    Tag = mdxbuild.Tag
    many_records = dbfbuild.table([("A", "C", 40, 0), ("B", "N", 9, 2)],
                                  [(" *"[n % 7 == 0], [f"record {n:05}".ljust(40), f"{n / 4:9.2f}"])
                                   for n in range(3000)])
    wide = dbfbuild.table([("A", "C", 13, 0), ("B", "C", 255, 0)], [(" ", ["d" * 13, "w" * 255])] * 40)
    fields = [(f"F{i}", "C", 1 + i % 3, 0) for i in range(2100)]
    every_field = dbfbuild.table(fields, [(" ", ["x" * (1 + i % 3) for i in range(2100)])], header_length=0)
    long_key = "+".join(f"STR(FIELD{i:02},11)" for i in range(13)) + "+LEFT(NAME,6)"
    tables = [("3000 records", many_records), ("widths 13 and 255", wide), ("2100 fields", every_field)]
    tagged = [(f"{n} tags{label}", mdxbuild.index([Tag(f"T{e}", f"K{e}{key}", "X>1" if e % 2 else "")
                                                   for e in range(n)]))
              for n, label, key in ((TAGS_ON_DOS, " with long keys", "+" + long_key), (TAGS_ON_DOS + 1, "", ""),
                                    (255, "", ""))]
    indexes = tagged + [
        ("a key of 220 characters", mdxbuild.index([Tag("LONG", long_key)])),
        ("descending and unique", mdxbuild.index([Tag("D", "K", descending=True),
                                                  Tag("DU", "K", "F>0", descending=True, unique=True)])),
    ]
    cases = [Case("crafted " + label, program, {"T.DBF": data}, ["T"])
             for label, data in tables for program in ("sdfout", "fldprg")]
    return cases + [Case("crafted " + label, "tagprg", {"T.MDX": data}, ["T"]) for label, data in indexes]


def frame_cases():
    """The frame's own cases of the Linux tests, in DOS's names."""
    parts, staff, index = examples.parts(), examples.staff(), examples.parts_index()
    inputs = {"sdfout": ("T.DBF", parts), "fldprg": ("T.DBF", staff), "tagprg": ("T.MDX", index)}
    cases = []
    for program, (name, data) in inputs.items():
        extension = name[1:]
        output = "T" + programs.BY_NAME[program].output_extension.upper()
        cases += [
            Case("no base name", program, {name: data}, []),
            Case("only the first word", program, {name: data}, ["T", "OTHER"]),
            Case("words between tabs and blanks", program, {name: data}, ["\tT \t OTHER"]),
            Case("missing input, output left alone", program, {"GONE" + output[1:]: b"keep me"}, ["GONE"]),
            Case("a base name with the extension", program, {name: data}, ["T" + extension]),
            Case("a missing directory", program, {}, ["NOSUCH/T"]),
            Case("an input that is a directory", program, {"T" + extension: None}, ["T"]),
            Case("a base name with a directory", program, {"SUB/" + name: data}, ["SUB/T"]),
            Case("an existing output is replaced", program, {name: data, output: b"x" * 1000}, ["T"]),
        ]
    cases.append(Case("the base name as typed follows create", "fldprg", {"STAFF.DBF": staff}, ["Staff"]))
    # Names DOS holds but dBASE IV cannot type in create: a macro, a comment mark, an expression. (A
    # name with a quote too, but FreeDOS's shell takes the quote for its own in the command line.)
    cases += [Case("a table name dBASE IV cannot type: " + base, "fldprg", {base + ".DBF": staff}, [base])
              for base in ("A&M", "X&&Y", "(M)")]
    # Fields that the design screen refuses by their names, and the word after the completion line.
    twice = dbfbuild.table([("ID", "C", 5, 0), ("Id", "N", 4, 0), ("", "L", 1, 0)], [])
    cases.append(Case("the same name twice and none", "fldprg", {"T.DBF": twice}, ["T"]))
    return cases


# The producers' tables need every producer.
PRODUCERS = runner.Group("producers", producers.producer_need(*producers.PRODUCER_TABLES))


def beyond_dos_tags(case):
    """Whether `case` runs tagprg on an index that counts more tags than TAGPRG.COM keeps."""
    data = next(iter(case.files.values()), None) if case.program == "tagprg" else None
    return data is not None and len(data) > TAG_COUNT_OFFSET and data[TAG_COUNT_OFFSET] > TAGS_ON_DOS


def shell_words(args):
    """The words of a DOS command tail made of `args`, as a Linux shell passes them on unquoted: DOS
    splits its tail at bytes 0 to 32 into words, where Linux takes its first argument whole."""
    return [word for word in re.split(r"[\x00-\x20]+", " ".join(args)) if word]


def linux_name(name):
    """`name` with its extension in lower case, as the Linux programs name their files."""
    stem, extension = os.path.splitext(name)
    return stem + extension.lower()


class SameAsLinuxTest(dos.DosTest):
    def setUp(self):
        super().setUp()
        self.linux = os.environ["DBCONV_LINUX_BUILD"]

    def on_linux(self, number, case):
        """The Linux program's run of `case`, in DOS's terms: its files under the names that the Linux
        program gives them (the base name as typed, the extension in lower case), and "/" written as
        DOS writes it, in its lines and where fldprg's script names the base name."""
        folder = self.path(os.path.join("LINUX", str(number)))
        os.makedirs(folder)
        dos.put_files(folder, {linux_name(name): data for name, data in case.files.items()})
        args = shell_words(case.args)
        result = process.run(os.path.join(self.linux, case.program, case.program), args, folder, native=True)
        # A screen shows no blanks at the end of a line.
        lines = [dos.dos_path(line).rstrip(" ") for line in result.lines]
        files = dos.files_of(folder)
        typed = args[0] if args else ""
        if "/" in typed:
            files = {name: data if data is None else data.replace(typed.encode(), dos.dos_path(typed).encode())
                     for name, data in files.items()}
        return result.status, programs.without_location(result.stdout), lines, files

    def assertSameAsLinux(self, cases):
        """Every case gives the same on DOS as on Linux, but where DOS cannot hold the index's tags."""
        runs = []
        for number, case in enumerate(cases):
            for name in case.files:
                self.assertRegex(name.replace("SUB/", ""), EIGHT_THREE)
            folder = f"R{number}"
            dos.put_files(self.path(folder), case.files)
            runs.append(self.dos_run(case.program, case.args, "C:\\" + folder))
        self.session.execute()
        self.assertVectorsGivenBack()
        for number, (case, run) in enumerate(zip(cases, runs)):
            with self.subTest(case.program, case=case.label, args=case.args):
                on_dos = (run.status, programs.without_location(run.stdout), dos.console_lines(run.screen),
                          dos.files_of(self.path(f"R{number}")))
                on_linux = self.on_linux(number, case)
                if beyond_dos_tags(case):
                    self.assertEqual(on_linux[0], 0)
                    self.assertFailure(run, 8)
                    output = case.args[0].lower() + ".idx"
                    self.assertEqual(on_dos[3], dict(on_linux[3], **{output: b""}))
                else:
                    self.assertEqual(on_dos, on_linux)

    def test_same_on_the_examples_crafted_inputs_and_the_frames_cases(self):
        cases = input_cases() + crafted_cases() + frame_cases()
        self.assertGreater(len(cases), 80)
        self.assertSameAsLinux(cases)

    @runner.FIXTURES
    def test_same_on_the_real_fixtures(self):
        cases = real_cases()
        self.assertGreater(len(cases), 30)
        self.assertSameAsLinux(cases)

    @PRODUCERS
    def test_same_on_the_producers_tables(self):
        os.makedirs(self.path("MADE"))
        cases = [Case(f"{producer} {base}", program, files, [base]) for producer in producers.PRODUCER_TABLES
                 for base, files in producers.produced_tables(producer, self.path("MADE")) for program in ("sdfout", "fldprg")]
        self.assertEqual(len(cases), 2 * 2 * len(producers.PRODUCER_TABLES))
        self.assertSameAsLinux(cases)


if __name__ == "__main__":
    dos.main(needs=[same_as_native.LINUX_BUILD], not_here=NOT_ON_DOS)

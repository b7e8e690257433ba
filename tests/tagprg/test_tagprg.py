"""End-to-end tests of tagprg: the built program on crafted and real indexes."""

import os
import shutil

from support import examples, mdxbuild, places, process, programs, runner, tagprg_oracle
from support.mdxbuild import Tag

EXPECTED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "expected")
BANNER = programs.TAGPRG.banner
NO_TAGS = b"reindex\r\n\r\nProcedure del_tags\r\nreturn\r\n"


def script(index_lines, names):
    """A whole NAME.idx: the index lines, then reindex and the del_tags procedure."""
    lines = list(index_lines) + ["reindex", "", "Procedure del_tags"]
    if names:
        lines.append("delete tag " + ",".join(names))
    lines.append("return")
    return "".join(line + "\r\n" for line in lines).encode("latin-1")


def expected(name):
    with open(os.path.join(EXPECTED, name), "rb") as f:
        return f.read()


# The crafted indexes, which tests/harbour also runs in an xBase engine.
WORKED_EXAMPLES = [
    ("names_zip.idx", [Tag("NAMES", "UPPER(LASTNAME+FIRSTNAME)"), Tag("ZIP", "ZIP", "BALANCE>0")]),
    ("custno.idx", [Tag("", "CUSTNO")]),
]
# Seven entries fill the block at 512; the eighth lies at 768. dBASE allows 47.
TAG_COUNTS = (0, 1, 7, 8, 47)
LONG_KEY = "+".join(f"STR(FIELD{i:02},11)" for i in range(13)) + "+LEFT(NAME,6)"


def counted_tags(count):
    return [Tag(f"T{e}", f"K{e}", "X>1" if e % 2 else "") for e in range(count)]


def mended_indexes():
    """Indexes that once came out wrong: (what, .mdx bytes, the index lines and the del_tags names they give)."""
    # The first FOR part ends before 768; what stands from 768 on is not part of it.
    junk_after_for = bytearray(mdxbuild.index([Tag("N", "K", "A>1")]))
    junk_after_for[4 * 512 + 768:4 * 512 + 772] = b"JUNK"
    return [
        ("a long key whole", mdxbuild.index([Tag("LONG", LONG_KEY)]), [f"index on {LONG_KEY} tag LONG"], ["LONG"]),
        ("a short FOR ends before 768", bytes(junk_after_for), ["index on K tag N for A>1"], ["N"]),
        ("line breaks become blanks", mdxbuild.index([Tag("A\rB", "K\nL", "F\x1aG")]),
         ["index on K L tag A B for F G"], ["A B"]),
        ("descending and unique", mdxbuild.index([
            Tag("D", "K", descending=True), Tag("U", "K", unique=True),
            Tag("DU", "K", "F>0", descending=True, unique=True)]),
         ["index on K tag D descending", "index on K tag U unique", "index on K tag DU for F>0 descending unique"],
         ["D", "U", "DU"]),
    ]


def crafted_indexes():
    """Every index crafted here, as (what, .mdx bytes)."""
    return ([(name, mdxbuild.index(tags)) for name, tags in WORKED_EXAMPLES]
            + [(f"{count} tags", mdxbuild.index(counted_tags(count))) for count in TAG_COUNTS]
            + [(what, data) for what, data, _, _ in mended_indexes()])


class TagprgTest(process.FolderTest):
    def setUp(self):
        super().setUp()
        self.tagprg = programs.path("tagprg")

    def convert(self, data, base="t"):
        """Runs tagprg on `data` as BASE.mdx; see `converted`."""
        self.write(base + ".mdx", data)
        return self.converted(base)

    def converted(self, base, user=None):
        """Runs tagprg on BASE.mdx, checks the run completed and left the index alone, returns BASE.idx."""
        result = self.convert_unchanged(self.tagprg, [base], [base + ".mdx"], user=user)
        output = self.read(base + ".idx")
        self.assertEqual(result.lines, BANNER + tagprg_oracle.report(base, output))
        self.lines = result.lines
        return output

    def test_worked_examples_byte_for_byte(self):
        for name, tags in WORKED_EXAMPLES:
            with self.subTest(name):
                self.assertEqual(self.convert(mdxbuild.index(tags)), expected(name))

    def test_tag_counts(self):
        for count in TAG_COUNTS:
            with self.subTest(count=count):
                data = mdxbuild.index(counted_tags(count))
                if count == 8:
                    self.assertEqual(data[768 + 4:768 + 6], b"T7")
                lines = [f"index on K{e} tag T{e}" + (" for X>1" if e % 2 else "") for e in range(count)]
                self.assertEqual(self.convert(data), script(lines, [f"T{e}" for e in range(count)]))

    def test_no_tags_gives_four_lines(self):
        self.assertEqual(self.convert(mdxbuild.index([])), NO_TAGS)

    def test_mends_reach_the_file(self):
        self.assertEqual(len(LONG_KEY), 220)
        for what, data, lines, names in mended_indexes():
            with self.subTest(what):
                self.assertEqual(self.convert(data), script(lines, names))

    def test_tags_dbase_would_read_otherwise_get_a_comment(self):
        def skipped(name):
            return f"* tag {name} skipped: dBASE IV cannot take its name or expressions as written"

        hostile = [Tag("A&&B", "KEY1", "QTY>0", unique=True), Tag("C;", "KEY2"), Tag("D&M", "KEY3")]
        cases = [
            # && would end the line before FOR and UNIQUE, ; run it into the next, &M expand a variable.
            ("the three of them", hostile, [skipped("A&&B"), skipped("C;"), skipped("D&M")], [], "3 of 3 tags are"),
            ("among tags written as ever",
             [Tag("PART", "UPPER(PART)", unique=True)] + hostile + [Tag("", "CUSTNO", "QTY>0; ")],
             ["index on UPPER(PART) tag PART unique", skipped("A&&B"), skipped("C;"), skipped("D&M"),
              skipped("CUSTNO")], ["PART"], "4 of 5 tags are"),
            ("a key or FOR expression", [Tag("K", "A&B"), Tag("F", "K", "X>1;\r"), Tag("OK", "K;X", "X;Y")],
             [skipped("K"), skipped("F"), "index on K;X tag OK for X;Y"], ["OK"], "2 of 3 tags are"),
            ("control bytes shown as ?", [Tag("E\x1b]0;\x07\r\x7f", "K&")], [skipped("E?]0;? ?")], [],
             "1 of 1 tags is"),
        ]
        for what, tags, lines, names, word in cases:
            with self.subTest(what):
                self.assertEqual(self.convert(mdxbuild.index(tags)), script(lines, names))
                self.assertEqual(self.lines[-1], word + " left out: see the comments in t.idx")

    def test_read_only_index_converts(self):
        data = mdxbuild.index([Tag("", "CUSTNO")])
        self.write("t.mdx", data)
        os.chmod(self.path("t.mdx"), 0o444)
        # Root opens anything for writing, so the run is made as nobody there.
        # wine runs only as the owner of its prefix; the attribute is what Windows goes by.
        user = 65534 if os.geteuid() == 0 and not programs.windows_build() else None
        self.assertEqual(self.converted("t", user=user), expected("custno.idx"))

    def test_missing_input_reports_and_leaves_output_alone(self):
        self.write("gone.idx", b"keep me")
        os.mkdir(self.path("dir.mdx"))
        for base in ("gone", "dir", "nosuchdir/gone"):
            with self.subTest(base=base):
                result = process.run(self.tagprg, [base], self.folder)
                self.assertEqual((result.status, result.stdout), (0, b""))
                self.assertEqual(result.lines, BANNER + [base + ".mdx not found"])
        self.assertEqual(self.read("gone.idx"), b"keep me")
        self.assertEqual(sorted(os.listdir(self.folder)), ["dir.mdx", "gone.idx"])

    def test_bundled_example(self):
        with open(os.path.join(places.SOURCE, "examples", "parts.mdx"), "rb") as f:
            data = f.read()
        self.assertEqual(data, examples.parts_index())
        self.assertEqual(self.convert(data, base="parts"), expected("parts.idx"))


FOR_NOT_DELETED = " for .NOT. DELETED()"
HRELATI1_KEY = "STR(SOBJID,11)+STR(SOBJTYP,11)+STR(RELID,11)+STR(TOBJID,11)+STR(TOBJTYP,11)"

# Read off the bytes of each file by hand: tag table at 544, keys at header
# offset 24, FOR from 762 on, key format at header offset 8.
REAL_INDEXES = {
    "TEST.MDX": (["index on TEST1 tag TEST1", "index on test2 tag TEST2"], ["TEST1", "TEST2"]),
    "MELDOM.MDX": ([
        "index on OBJID tag ID_TAG" + FOR_NOT_DELETED,
        "index on STR(PARTYPE,11,0)+STR(PAROI,11,0)+STR(RESOT,11,0)+STR(RESOI,11,0) tag TYPE_TAG" + FOR_NOT_DELETED,
        "index on STR(PARTYPOT,11,0)+STR(PARTYPOI,11,0)+STR(RESOT,11,0)+STR(RESOI,11,0) tag INST_TAG"
        + FOR_NOT_DELETED,
        "index on LEFT(NAME,25)+STR(RESOT,11,0)+STR(RESOI,11,0) tag NAME_TAG" + FOR_NOT_DELETED,
        "index on PARTYPN+STR(RESOT,11,0)+STR(RESOI,11,0) tag TYPN_TAG" + FOR_NOT_DELETED,
    ], ["ID_TAG", "TYPE_TAG", "INST_TAG", "NAME_TAG", "TYPN_TAG"]),
    "HRELATI1.MDX": ([
        "index on STR(SOBJID,11) tag REL1_TAG" + FOR_NOT_DELETED,
        "index on " + HRELATI1_KEY + " tag REL2_TAG" + FOR_NOT_DELETED,
    ], ["REL1_TAG", "REL2_TAG"]),
    "CHANGELOG.MDX": ([
        "index on ID tag ID_TAG" + FOR_NOT_DELETED + " unique",
        "index on DATETIME tag DATETIME_T" + FOR_NOT_DELETED,
        "index on USER tag USER_TAG" + FOR_NOT_DELETED,
        "index on ACTION tag ACTION_TAG" + FOR_NOT_DELETED,
        "index on OBJECTID tag OBJECTID_T" + FOR_NOT_DELETED,
        "index on LEVEL tag LEVEL_TAG" + FOR_NOT_DELETED,
    ], ["ID_TAG", "DATETIME_T", "USER_TAG", "ACTION_TAG", "OBJECTID_T", "LEVEL_TAG"]),
    "SYMLIST.MDX": ([
        "index on _ID tag __ID" + FOR_NOT_DELETED,
        "index on UPPER(LTRIM(TRIM(_SKZ))) tag __USKZ" + FOR_NOT_DELETED,
        "index on _SKZ tag __SKZ" + FOR_NOT_DELETED,
        "index on _OpIEC tag __OPIEC" + FOR_NOT_DELETED,
        "index on _OpHist tag __OPHIST for .FALSE.",
    ], ["__ID", "__USKZ", "__SKZ", "__OPIEC", "__OPHIST"]),
    "empty544.mdx": ([], []),
}


@runner.FIXTURES
class TagprgRealIndexesTest(process.FolderTest):
    """Real indexes, found under their upper-case names as dBASE wrote them."""

    def test_real_indexes(self):
        folder = places.fixtures_dir("mdx")
        tagprg = programs.path("tagprg")
        self.assertEqual(len(HRELATI1_KEY), 75)
        for name, (lines, names) in REAL_INDEXES.items():
            with self.subTest(name):
                shutil.copy(os.path.join(folder, name), self.folder)
                base = os.path.splitext(name)[0]
                result = process.run(tagprg, [base], self.folder)
                self.assertEqual(result.status, 0)
                self.assertEqual(result.lines[-1], programs.TAGPRG.completion(base))
                self.assertEqual(self.read(base + ".idx"), script(lines, names))


if __name__ == "__main__":
    runner.main()

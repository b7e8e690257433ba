"""tagprg on the real .mdx files, the example and indexes crafted here by
mdx_layout's writer: each NAME.idx is parsed back, and run as dBASE reads it
(design_keys), and every tag's key, FOR, name, unique and descending compared
with an independent reading of the index (mdx_layout's reader), and the tag
names and flags with Perl XBase's XBase::Index as well. None of the producers
writes .mdx files (Perl XBase writes only .idx and .cdx indexes)."""

import os
import shutil

from support import design_keys, mdx_layout, places, process, producer_checks, producers, programs, runner, tagprg_oracle
from support.mdx_layout import Tag

LONG_KEY = b"+".join(b"STR(FIELD%02d,11)" % i for i in range(13)) + b"+LEFT(NAME,6)"
LONG_FOR = b" .AND. ".join(b"FIELD%02d>%d" % (i, i) for i in range(16))
CRAFTED = [
    ("two plain tags", [Tag(b"NAMES", b"UPPER(LASTNAME+FIRSTNAME)"), Tag(b"ZIP", b"ZIP", b"BALANCE>0")]),
    ("descending and unique", [Tag(b"D", b"PRICE", descending=True), Tag(b"U", b"PART", unique=True),
                               Tag(b"DU", b"DTOS(ADDED)+PART", b"QTY>0 .AND. STOCK", True, True)]),
    ("ten-character names", [Tag(b"ABCDEFGHIJ", b"A"), Tag(b"_123456789", b"B", b".NOT. DELETED()")]),
    ("a key of 220 characters and a long FOR", [Tag(b"LONG", LONG_KEY, LONG_FOR)]),
    ("a FOR of six characters", [Tag(b"SIX", b"K", b"A>1234")]),
    ("a tag without a name takes its key", [Tag(b"", b"CUSTNO"), Tag(b"SECOND", b"X")]),
    ("47 tags", [Tag(b"T%02d" % e, b"FIELD%02d" % e, b"X>%d" % e if e % 3 else b"", e % 4 == 1, e % 5 == 2)
                 for e in range(47)]),
    ("no tags", []),
]
# Key and FOR bytes that would end a dBASE line are written as blanks.
LINE_BREAKERS = ("line breaks in a key and a FOR", [Tag(b"BROKEN", b"A\rB", b"C\nD\x1aE")])


def as_written(tag):
    """A tag as the script must give it back: no name means the key's, a CR, LF or 0x1A is a blank."""
    def blank(text):
        return bytes(b" "[0] if c in (0x0D, 0x0A, 0x1A) else c for c in text)
    return Tag(blank(tag.name or tag.key), blank(tag.key), blank(tag.condition), tag.descending, tag.unique)


class TagsTest(process.FolderTest):
    def setUp(self):
        super().setUp()
        self.tagprg = programs.path("tagprg")

    def script_of(self, data):
        """Runs tagprg on `data` as t.mdx and gives back t.idx."""
        self.write("t.mdx", data)
        result = self.convert_unchanged(self.tagprg, ["t"], ["t.mdx"])
        text = self.read("t.idx")
        report = tagprg_oracle.report("t", text)
        self.assertEqual(result.lines[-len(report):], report)
        return text

    def check(self, data):
        """tagprg's script against the independent reading; gives that reading."""
        read = mdx_layout.read_tags(data)
        text = self.script_of(data)
        tags, deleted = mdx_layout.parse_index_script(text)
        expected = [as_written(t) for t in read]
        self.assertEqual(tags, expected)
        self.assertEqual(deleted, [t.name for t in expected])
        # Run as dBASE reads it, in a session whose m is Enter (as a .dbs leaves it), the script builds the same.
        run = design_keys.run_index_script(text, {b"m": b"\r"})
        self.assertEqual(run.tags, expected)
        self.assertEqual(run.deleted, deleted)
        return read

    def check_with_xbase(self, data, read):
        """Names, UNIQUE and DESCENDING as XBase::Index reads them, where Perl XBase is installed."""
        self.write("x.mdx", data)
        index = producers.produce("Perl XBase", "tags", path=self.path("x.mdx"))
        self.assertEqual(index["tags_used"], len(read))
        by_xbase = sorted((t["name"].encode("latin-1"), bool(t["key_format"] & mdx_layout.UNIQUE),
                           bool(t["unique"] & mdx_layout.UNIQUE), bool(t["key_format"] & mdx_layout.DESCENDING))
                          for t in index["tags"])
        self.assertEqual(by_xbase, sorted((t.name, t.unique, t.unique, t.descending) for t in read if t.name))

    @runner.FIXTURES
    def test_real_indexes(self):
        indexes = places.files_in(places.fixtures_dir("mdx"), ".mdx")
        self.assertEqual(len(indexes), 6)
        for name, path in indexes:
            with self.subTest(name):
                data = places.contents_of(path)
                read = self.check(data)
                self.assertEqual(mdx_layout.unique_bytes_agree(data), [True] * len(read))
                self.check_with_xbase(data, read)

    def test_example_index(self):
        shutil.copy(os.path.join(places.SOURCE, "examples", "parts.mdx"), self.path("parts.mdx"))
        read = self.check(self.read("parts.mdx"))
        self.assertEqual([(t.name, t.unique, t.descending) for t in read],
                         [(b"PART", True, False), (b"PRICE", False, True), (b"ADDED", False, False)])

    def test_crafted_indexes(self):
        for what, tags in CRAFTED + [LINE_BREAKERS]:
            with self.subTest(what):
                data = mdx_layout.write_index(tags)
                read = self.check(data)
                self.assertEqual(read, tags)
                self.check_with_xbase(data, read)

    def test_tags_dbase_would_read_otherwise_are_neither_built_nor_deleted(self):
        tags = [Tag(b"PART", b"UPPER(PART)", unique=True), Tag(b"A&&B", b"KEY1", b"QTY>0", unique=True),
                Tag(b"C;", b"KEY2"), Tag(b"D&M", b"KEY3"), Tag(b"", b"A&B"), Tag(b"LAST", b"K", b"X>1 ;  ")]
        run = design_keys.run_index_script(self.script_of(mdx_layout.write_index(tags)), {b"m": b"\r"})
        self.assertEqual(run.tags, [Tag(b"PART", b"UPPER(PART)", b"", False, True)])
        self.assertEqual((run.deleted, run.reindexed, len(run.comments)), ([b"PART"], True, 5))


if __name__ == "__main__":
    producer_checks.main("Perl XBase")

"""harbour_tags: every .idx that tagprg writes (the example, the real indexes,
the crafted ones) runs in Harbour with its table open and builds the tags of
its .mdx, as the tests' own reader (mdx_layout) reads them: name, key, FOR,
DESCENDING and UNIQUE, in order; then its del_tags leaves no tag. Harbour must
refuse just the tags that harbour_tags.REFUSED lists, each with the message
listed: a listed tag that it builds fails, and so does a tag it refuses that is
not listed."""

import unittest

from support import places, runner
import harbour_support as hb
import harbour_tags


class TagsInHarbourTest(unittest.TestCase):
    def test_each_index_builds_its_tags_and_deletes_them(self):
        self.assertIsNotNone(places.fixtures_dir("mdx"), "../shared has Harbour but not the real indexes")
        counts = {"indexes": 0, "tags compared": 0, "tags refused as listed": 0}
        cases = harbour_tags.cases()
        self.assertEqual({label for label, _ in harbour_tags.REFUSED} - {case.label for case in cases}, set(),
                         "refusals listed for no case")
        lines = []
        for case in cases:
            with self.subTest(case.label):
                outcome = harbour_tags.run_case(case)
                expected = harbour_tags.expected_tags(case.index)
                refused = outcome.refused_tags
                lines += hb.assert_refuses_as_listed(self, case.label, harbour_tags.as_items(refused),
                                                     harbour_tags.as_items(harbour_tags.refusals_of(case.label)))
                if outcome.delete_refused is not None:
                    self.assertTrue(any(b" " in name for name in refused),
                                    f"del_tags does not compile: {outcome.delete_refused}")
                kept = [tag for i, (_, tag) in enumerate(expected) if i not in outcome.refused]
                self.assertEqual(outcome.built, kept)
                self.assertEqual(outcome.left, 0, "tags left after del_tags")
                counts["indexes"] += 1
                counts["tags compared"] += len(kept)
                counts["tags refused as listed"] += len(refused)
        print("\n".join(lines))
        print(", ".join(f"{value} {what}" for what, value in counts.items()))


if __name__ == "__main__":
    runner.main(needs=[hb.TARBALL_NEED, runner.shared_need("fixtures")])

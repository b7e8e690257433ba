"""harbour_structures: every .dbs that fldprg writes (the examples, the real
tables, the tables of the fldprg tests; the producers' tables in
harbour_structures_producers) runs in Harbour, and each create receives the
table's name as a literal and finds waiting just the keys that design_keys
says the script queues; a script of one comment runs nothing. A script that
differs, or that Harbour does not compile, fails, unless it is one of the
differences listed in harbour_structures, for its listed reason.
(harbour_structures describes how.)"""

import collections
import tempfile
import unittest

from support import design_keys, places, producers, runner
import harbour_support as hb
import harbour_structures as hs


class StructuresTest(unittest.TestCase):
    def assertEveryScriptRunsAsRead(self, cases):
        """Runs each case's script in Harbour and compares it with design_keys's reading."""
        lines, counts, met = [], collections.Counter(), collections.Counter()
        for case in cases:
            with self.subTest(case.label):
                expected = design_keys.run_script(case.script)
                self.assertIn(expected.created, (None, case.base.encode("latin-1")), "design_keys's reading")
                found = hs.difference(case, expected, hs.run_case(case))
                listed = hs.listed_difference(expected)
                lines += hb.assert_refuses_as_listed(self, case.label, {"the script": found} if found else {},
                                                     {"the script": (listed.message, listed.why)} if listed else {})
                if listed:
                    met[listed.which] += 1
                elif expected.created is None:
                    counts["run nothing"] += 1
                else:
                    counts["reach create"] += 1
                    counts["keys compared"] += len(expected.keys)
        print("\n".join(lines))
        print(f"{len(cases)} scripts: " + ", ".join(f"{value} {what}" for what, value in counts.items())
              + "".join(f", {met[d.which]} with {d.which} (as listed)" for d in hs.DIFFERENCES))


class ScriptsInHarbourTest(StructuresTest):
    def test_the_examples_and_the_real_tables(self):
        self.assertIsNotNone(places.fixtures_dir("dbf"), "../shared has Harbour but not the real tables")
        self.assertEveryScriptRunsAsRead(hs.table_cases())

    def test_the_tables_of_the_fldprg_tests(self):
        cases = hs.fldprg_test_cases()
        self.assertEveryScriptRunsAsRead(cases)
        untypeable = [case for case in cases if design_keys.run_script(case.script).created is None]
        self.assertTrue(untypeable, "no script for a table name that dBASE IV cannot type")

    def test_create_takes_a_name_in_parentheses_as_an_expression(self):
        # A table named (m), typed as it stands: create gets the value of m, the script's Enter, as its name.
        outcome = hs.run_case(hs.Case("by hand", "(m)", b"m=chr(13)\r\ncreate (m)\r\ncreate m\r\n"))
        self.assertIsNone(outcome.stopped)
        self.assertEqual([(kind, name) for kind, name, _, _ in outcome.creates], [("C", b"\r"), ("C", b"m")])


@runner.Group("producers", producers.producer_need(*producers.PRODUCER_TABLES))
class ProducedScriptsInHarbourTest(StructuresTest):
    def test_the_producers_tables(self):
        with tempfile.TemporaryDirectory(prefix="dbconv-made-") as scratch:
            self.assertEveryScriptRunsAsRead(hs.producer_cases(scratch))


if __name__ == "__main__":
    runner.main(needs=[hb.TARBALL_NEED, runner.shared_need("fixtures")])

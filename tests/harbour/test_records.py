"""harbour_records: the .asc of every example and real table, loaded in Harbour
with the commands of the README's dBASE guide, gives back every field of
every record that SDF can carry (harbour_records describes how). The tables
that Harbour does not open are harbour_records_refused's, and must be just
the ones it lists."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harbour_support as hb  # noqa: E402
import harbour_records  # noqa: E402


class LoadedRecordsTest(unittest.TestCase):
    def test_every_table_loads_back(self):
        self.assertIsNotNone(hb.e2e.fixtures_dir("dbf"), "../shared has Harbour but not the real tables")
        commands = harbour_records.doc_check.sdf_load_commands()
        totals = harbour_records.Totals()
        for case in harbour_records.cases():
            with self.subTest(case.label):
                outcome = harbour_records.run_case(case, commands)
                refusal = harbour_records.REFUSED.get(case.label)
                if refusal is not None or outcome.refused is not None:
                    self.assertIsNotNone(refusal, f"Harbour refuses the table: {outcome.refused}")
                    self.assertIsNotNone(outcome.refused, "Harbour loads a table listed as refused")
                    self.assertTrue(outcome.refused.startswith(refusal[0]), outcome.refused)
                totals.add(case, outcome)
        print(totals)


if __name__ == "__main__":
    hb.e2e.main(needs=[hb.TARBALL_NEED, hb.e2e.shared_need("fixtures")])

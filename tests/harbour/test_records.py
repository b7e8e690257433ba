"""harbour_records: the .asc of every example and real table, loaded in Harbour
with the commands of the dBASE guide (docs/dbase.md), gives back every field of
every record that SDF can carry (harbour_records describes how). Harbour must
refuse just the tables that harbour_records.REFUSED lists, each with the
message listed: a listed table that it loads fails, and so does a table it
refuses that is not listed."""

import unittest

from support import places, runner, texts
import harbour_support as hb
import harbour_records


class LoadedRecordsTest(unittest.TestCase):
    def test_every_table_loads_back(self):
        self.assertIsNotNone(places.fixtures_dir("dbf"), "../shared has Harbour but not the real tables")
        commands = texts.sdf_load_commands()
        totals = harbour_records.Totals()
        cases = harbour_records.cases()
        self.assertEqual(set(harbour_records.REFUSED) - {case.label for case in cases}, set(),
                         "refusals listed for no table")
        lines = []
        for case in cases:
            with self.subTest(case.label):
                outcome = harbour_records.run_case(case, commands)
                listed = harbour_records.REFUSED.get(case.label)
                lines += hb.assert_refuses_as_listed(
                    self, case.label, {} if outcome.refused is None else {"the table": outcome.refused},
                    {} if listed is None else {"the table": listed})
                totals.add(case, outcome)
        print("\n".join(lines))
        print(totals)


if __name__ == "__main__":
    runner.main(needs=[hb.TARBALL_NEED, runner.shared_need("fixtures")])

"""harbour_producers: the .asc of the producers' tables (python3-dbf, Perl
XBase, GDAL, dbffile: each one's six-type table and many-field table), loaded
in Harbour with the commands of the dBASE guide (docs/dbase.md), as harbour_records
loads the real ones. A producer that is not installed skips them, and fails
them under CI=true (support.runner.main)."""

import tempfile
import unittest

from support import producers, runner, texts
import harbour_support as hb
import harbour_records


class ProducedRecordsTest(unittest.TestCase):
    def test_every_producers_table_loads_back(self):
        commands = texts.sdf_load_commands()
        totals = harbour_records.Totals()
        with tempfile.TemporaryDirectory(prefix="dbconv-made-") as scratch:
            for producer in producers.PRODUCER_TABLES:
                with self.subTest(producer):
                    for base, files in producers.produced_tables(producer, scratch):
                        case = harbour_records.produced_case(producer, base, files)
                        with self.subTest(case.label):
                            outcome = harbour_records.run_case(case, commands)
                            self.assertIsNone(outcome.refused, "Harbour refuses the table")
                            totals.add(case, outcome)
        print(totals)


if __name__ == "__main__":
    runner.main(needs=[hb.TARBALL_NEED, producers.producer_need(*producers.PRODUCER_TABLES)])

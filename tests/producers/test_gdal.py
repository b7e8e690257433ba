"""Tables made by GDAL's OGR (python3-gdal, the Shapefile driver's lone .dbf),
run through sdfout, fldprg and tagprg. OGR writes C, N and D fields only: a
boolean becomes N, and it has no F, L or M."""

import os

from support import producer_checks, producers

FIELDS = [
    {"name": "NAME", "type": "C", "width": 26},
    {"name": "AMOUNT", "type": "N", "width": 10, "decimals": 2},
    {"name": "COUNT", "type": "N", "width": 9},
    {"name": "BIG", "type": "N", "width": 18},
    {"name": "BORN", "type": "D", "width": 8},
    {"name": "FLAG", "type": "L", "width": 1},
    {"name": "MEASURE", "type": "N", "width": 0, "ogr": "real"},
    # OGR cuts a longer name to ten characters.
    {"name": "ABCDEFGHIJKLM", "type": "C", "width": 10},
    {"name": "WIDE", "type": "C", "width": 254},
]
RECORDS = [
    (" ", ["alpha", 12.5, 3, 123456789012345, "2020-01-02", True, 0.125, "ten chars!", "w" * 254]),
    ("*", ["beta", -1, 0, -2, None, False, None, "deleted", "gone"]),
    (" ", ["gamma", 7, 26, 26, "1999-12-31", None, 1e6, "", ""]),
]


MEASURE_LOST = [("MEASURE", "skipped limits", "N24.15", None)]


class GdalTest(producer_checks.ProducerTest):
    producer = "GDAL"

    def test_its_types_and_a_deleted_record(self):
        data = self.read(os.path.basename(self.make("ogr", FIELDS, RECORDS)))
        fields = producer_checks.plain_descriptors(data)
        self.assertEqual([(f["name"], f["type"]) for f in fields][-4:],
                         [(b"FLAG", "N"), (b"MEASURE", "N"), (b"ABCDEFGHIJ", "C"), (b"WIDE", "C")])
        # OGR's real number is N(24,15), wider than the 20 digits that dBASE IV's design screen takes:
        # a comment stands for it, and the later fields stay in step.
        self.assertEqual((fields[6]["width"], fields[6]["decimals"]), (24, 15))
        self.run_all("C N D, N from boolean and real, deleted", "ogr", MEASURE_LOST)

    def test_no_records(self):
        self.make("empty", FIELDS, [])
        self.run_all("0 records", "empty", MEASURE_LOST)
        self.assertEqual(self.read("empty.asc"), b"")

    def test_numbers_beyond_dbase_iv_limits(self):
        data = self.read(os.path.basename(self.make("beyond", *producers.beyond_limits())))
        self.assertEqual([(f["width"], f["decimals"]) for f in producer_checks.plain_descriptors(data)][1:4], [(3, 3), (10, 2), (24, 15)])
        self.run_all("N(3,3) and N(24,15)", "beyond",
                     [("RATIO", "skipped limits", "N3.3", None), ("MEASURE", "skipped limits", "N24.15", None)])

    def test_128_and_255_fields(self):
        for count in (128, 255):
            with self.subTest(fields=count):
                base = f"many{count}"
                self.make(base, *producers.many_fields(count, types="CND"))
                self.assertEqual(len(self.run_all(f"{count} fields", base).fields), count)


if __name__ == "__main__":
    producer_checks.main("GDAL")

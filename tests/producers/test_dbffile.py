"""Tables made by npm dbffile, run through sdfout, fldprg and tagprg. dbffile
writes a 0x00 after the terminator (a header of 32n+34 bytes); it writes no
memo fields and cannot delete a record."""

from support import producer_checks, producers

VERSIONS = [0x03, 0x83, 0x8B, 0x30]
FIVE = [f for f in producers.SIX if f["type"] != "M"] + [{"name": "WIDEST", "type": "C", "width": 255}]
FIVE_RECORDS = [(" ", [v for f, v in zip(producers.SIX, values) if f["type"] != "M"] + ["w" * 255])
                for _, values in producers.SIX_RECORDS]
# Visual FoxPro's types that dBASE IV's design screen does not have.
VFP_EXTRA = [({"name": "COUNT", "type": "I", "width": 4}, 26), ({"name": "PRICE", "type": "Y", "width": 8}, 1.5),
             ({"name": "RATIO", "type": "B", "width": 8}, 0.25),
             ({"name": "STAMP", "type": "T", "width": 8}, "2020-01-02T03:04:05Z")]


# dBASE IV takes no character field of 255 bytes: a comment stands for it.
WIDEST_LOST = ("WIDEST", "skipped limits", "C255", None)


class DbffileTest(producer_checks.ProducerTest):
    producer = "dbffile"

    def test_five_types_and_the_widest_character_field(self):
        for version in VERSIONS:
            with self.subTest(version=hex(version)):
                extra = VFP_EXTRA if version == 0x30 else []
                base = f"five_{version:02x}"
                self.make(base, FIVE + [f for f, _ in extra], [(flag, values + [v for _, v in extra])
                                                             for flag, values in FIVE_RECORDS], version=version)
                data = self.read(base + ".dbf")
                count = len(producer_checks.plain_descriptors(data))
                self.assertEqual(producer_checks.header_numbers(data)[1], 32 * count + 34)
                lost = [("RATE", "decimals", 3, 0), WIDEST_LOST] + [(f["name"], "skipped", f["type"], None)
                                                                   for f, _ in extra]
                self.run_all(f"0x{version:02X}: C N F D L, C(255)", base, lost)

    def test_no_records(self):
        for version in VERSIONS:
            with self.subTest(version=hex(version)):
                base = f"none_{version:02x}"
                self.make(base, FIVE, [], version=version)
                self.run_all(f"0x{version:02X}: 0 records", base, [("RATE", "decimals", 3, 0), WIDEST_LOST])
                self.assertEqual(self.read(base + ".asc"), b"")

    def test_a_number_beyond_dbase_iv_limits(self):
        # dbffile writes no number wider than 20 digits, so N(24,15) is left out here.
        for version in (0x03, 0x8B):
            with self.subTest(version=hex(version)):
                base = f"beyond_{version:02x}"
                self.make(base, *producers.beyond_limits(without=["MEASURE"]), version=version)
                self.assertEqual([(f["width"], f["decimals"]) for f in producer_checks.plain_descriptors(self.read(base + ".dbf"))][1],
                                 (3, 3))
                self.run_all(f"0x{version:02X}: N(3,3)", base, [("RATIO", "skipped limits", "N3.3", None)])

    def test_128_and_255_fields(self):
        for version in (0x03, 0x8B):
            for count in (128, 255):
                with self.subTest(version=hex(version), fields=count):
                    base = f"many{count}_{version:02x}"
                    fields, records = producers.many_fields(count, types="CNDL")
                    self.make(base, fields, records[:1], version=version)
                    self.assertEqual(len(self.run_all(f"0x{version:02X}: {count} fields", base).fields), count)


if __name__ == "__main__":
    producer_checks.main("dbffile")

"""Tables made by Perl XBase (libdbd-xbase-perl): its dBASE III default,
its dBASE IV mode, a 0x8B header and its FoxPro kind, run through sdfout,
fldprg and tagprg."""

import os

from support import producer_checks, producers

# Perl XBase's kinds: what `version` (and a .fpt memo file) it is given, and the version byte it writes.
# Each kind's tables get a base name of their own, since Perl XBase never overwrites a table.
KINDS = [
    ("dBASE III", "db3", {}, 0x83),
    ("dBASE IV mode", "db4", {"version": 4}, 0x84),
    ("dBASE IV 0x8B", "db8b", {"version": 0x8B}, 0x8B),
    ("FoxPro", "fox", {"memofile": "{folder}/{base}.fpt"}, 0xF5),
]


class PerlXBaseTest(producer_checks.ProducerTest):
    producer = "Perl XBase"

    def make_kind(self, options, base, fields, records):
        options = {k: v.format(folder=self.folder, base=base) if isinstance(v, str) else v
                   for k, v in options.items()}
        return self.read(os.path.basename(self.make(base, fields, records, **options)))

    def test_six_types_memo_and_deleted_record(self):
        for kind, tag, options, version in KINDS:
            with self.subTest(kind):
                data = self.make_kind(options, "six_" + tag, producers.SIX, producers.SIX_RECORDS)
                self.assertEqual(data[0], version)
                self.run_all(f"{kind}: C N F D L M, memo, deleted", "six_" + tag, [("RATE", "decimals", 3, 0)])

    def test_no_records(self):
        for kind, tag, options, _ in KINDS:
            with self.subTest(kind):
                self.make_kind(options, "none_" + tag, producers.SIX, [])
                self.run_all(f"{kind}: 0 records", "none_" + tag, [("RATE", "decimals", 3, 0)])
                self.assertEqual(self.read(f"none_{tag}.asc"), b"")

    def test_numbers_beyond_dbase_iv_limits(self):
        for kind, tag, options, _ in KINDS:
            with self.subTest(kind):
                data = self.make_kind(options, "beyond_" + tag, *producers.beyond_limits())
                self.assertEqual([(f["width"], f["decimals"]) for f in producer_checks.plain_descriptors(data)][1:4],
                                 [(3, 3), (10, 2), (24, 15)])
                self.run_all(f"{kind}: N(3,3) and N(24,15)", "beyond_" + tag,
                             [("RATIO", "skipped limits", "N3.3", None), ("MEASURE", "skipped limits", "N24.15", None)])

    def test_128_and_255_fields(self):
        for kind, tag, options, _ in KINDS[:3]:
            for count in (128, 255):
                with self.subTest(kind, fields=count):
                    base = f"many{count}_{tag}"
                    self.make_kind(options, base, *producers.many_fields(count))
                    self.assertEqual(len(self.run_all(f"{kind}: {count} fields", base).fields), count)

    def test_character_field_wider_than_255(self):
        # Perl XBase keeps the high byte of a character field's width in the decimal-count byte.
        fields = [{"name": "CODE", "type": "C", "width": 4}, {"name": "LONGTEXT", "type": "C", "width": 300},
                  {"name": "NOTES", "type": "M", "width": 10}]
        records = [(" ", ["ab", "w" * 299 + "!", "memo"]), ("*", ["cd", "v" * 300, ""])]
        for kind, tag, options, _ in KINDS[1:3]:
            with self.subTest(kind):
                data = self.make_kind(options, "wide_" + tag, fields, records)
                self.assertEqual(data[32 + 32 + 16:32 + 32 + 18], bytes([300 % 256, 300 // 256]))
                # The design screen takes no field that wide: a comment stands for it, and the later fields stay
                # in step.
                self.run_all(f"{kind}: C(300)", "wide_" + tag, [("LONGTEXT", "skipped wide C", 300, None)])


if __name__ == "__main__":
    producer_checks.main("Perl XBase")

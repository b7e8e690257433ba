"""fldprg's scripts for the real tables and the examples, replayed through the
keystroke interpreter of design_keys and compared with each table's
descriptors. What a script cannot carry over is sorted into kinds, and each
table's kinds and counts are listed here: a new loss, or a loss that goes
away, fails the test."""

import collections
import os

from support import dbfbuild, design_keys, places, process, producer_checks, programs, runner

# What each table loses on the way through the design screen, by kind and count.
LOSSES = {
    # Visual FoxPro's memo fields are 4 bytes; the design screen makes every memo 10.
    "afox5.dbf": {"memo width 4 -> 10": 2},
    "dbase_30.dbf": {"memo width 4 -> 10": 26, "skipped type T": 2},
    # The name area holds bytes after the 0x00 that ends the name (REGN, 0x00, "tz", 0x05, "S"), and
    # fldprg types every byte above 0x20 of the ten: REGN becomes REGNtzS.
    "cbrf_122019N1.dbf": {"bytes after the name's 0x00 typed": 3},
    # The design screen is asked no decimal count for F.
    "dBaseIV.dbf": {"F decimals": 1},
    "dbase_8b.dbf": {"F decimals": 1},
    # A character field of 260 bytes, its high byte in the decimal count, as the record length bears out.
    "BALSET.DBF": {"skipped C of 260 bytes": 1},
    "staff.dbf": {"F decimals": 1},
    # STEP 7's NAME is a character field of 255 bytes, one more than dBASE IV takes.
    "MELDOM.DBF": {"skipped C255": 1},
    # Two fields named Point_ID: the design screen takes a name once.
    "dbase_03.dbf": {"skipped same name": 1},
}


def kind_of(difference, descriptor):
    name, what, table_value, rebuilt_value = difference
    if what == "skipped":
        return f"skipped type {table_value}"
    if what == "skipped wide C":
        return f"skipped C of {table_value} bytes"
    if what == "skipped limits":
        return f"skipped {table_value}"
    if what in ("skipped no name", "skipped same name"):
        return what
    if what == "decimals" and descriptor["type"] == "F":
        return "F decimals"
    if what == "width" and descriptor["type"] == "M":
        return f"memo width {table_value} -> {rebuilt_value}"
    if what == "name" and rebuilt_value.startswith(table_value) and rebuilt_value != table_value:
        return "bytes after the name's 0x00 typed"
    return f"unexpected: {difference}"


class ReplayTest(process.FolderTest):
    def assertEveryTableRebuildsItsStructure(self, found):
        fldprg = programs.path("fldprg")
        for name, path in found:
            with self.subTest(name):
                with open(path, "rb") as f:
                    data = f.read()
                self.write("t.dbf", data)
                result = process.run(fldprg, ["t"], self.folder)
                self.assertEqual((result.status, result.stdout), (0, b""))
                run = design_keys.run_script(self.read("t.dbs"))
                descriptors = producer_checks.plain_descriptors(data)
                by_name = {d["name"].decode("latin-1"): d for d in descriptors}
                losses = collections.Counter(kind_of(d, by_name[d[0]])
                                             for d in producer_checks.structure_differences(run.fields, descriptors))
                self.assertEqual(dict(losses), LOSSES.get(name, {}))
                kept = len(descriptors) - sum(n for k, n in losses.items() if k.startswith("skipped"))
                self.assertEqual(len(run.fields), kept)
                if any(map(producer_checks.needs_the_limits, descriptors)):
                    producer_checks.assert_old_script_fails(self, self.read("t.dbs"), descriptors)


@runner.FIXTURES
class RealTablesReplayTest(ReplayTest):
    def test_every_real_table_rebuilds_its_structure(self):
        found = places.files_in(places.fixtures_dir("dbf"), ".dbf") + places.files_in(places.fixtures_dir("mdx"), ".dbf")
        self.assertGreater(len(found), 20)
        self.assertEveryTableRebuildsItsStructure(found)


class FldprgReplayTest(ReplayTest):
    def test_every_example_rebuilds_its_structure(self):
        found = places.files_in(os.path.join(places.SOURCE, "examples"), ".dbf")
        self.assertEqual(len(found), 2)
        self.assertEveryTableRebuildsItsStructure(found)

    def test_typeahead_holds_a_table_of_255_fields(self):
        # The widest keystrokes a field within dBASE IV's limits queues: a name of ten, 20 digits, 18 decimals.
        fields = [(f"FIELD{i:05d}", "N", 20, 18) for i in range(255)]
        self.write("t.dbf", dbfbuild.table(fields, []))
        result = process.run(programs.path("fldprg"), ["t"], self.folder)
        self.assertEqual((result.status, result.stdout), (0, b""))
        text = self.read("t.dbs")
        expected = [design_keys.Field(name.encode(), "N", 20, 18) for name, _, _, _ in fields]
        run = design_keys.run_script(text)
        self.assertEqual((run.fields, run.queued, run.typeahead), (expected, 2 + 19 * 255, 2 + 21 * 255))
        # The same script with the type-ahead of 2000 that every script used to set.
        old = design_keys.run_script(producer_checks.with_typeahead(text, producer_checks.OLD_TYPEAHEAD), strict=False)
        self.assertEqual((old.fields, old.queued, old.dropped, old.saved),
                         (expected[:2000 // 19], 2000, 2 + 19 * 255 - 2000, False))

    def script_of(self, data):
        self.write("t.dbf", data)
        result = process.run(programs.path("fldprg"), ["t"], self.folder)
        self.assertEqual((result.status, result.stdout), (0, b""))
        return self.read("t.dbs")

    def test_fields_the_design_screen_refuses_keep_the_rest_in_step(self):
        # Each crafted field between two that dBASE IV takes: typed as it stands, it puts the design
        # screen out of step; fldprg's script rebuilds both neighbours, in order.
        neighbours = [("BEFORE", "C", 4, 0), ("AFTER", "N", 5, 1)]
        cases = [("PRICE", "N", 24, 15), ("AREA", "N", 33, 16), ("RATIO", "N", 3, 3), ("N20D19", "N", 20, 19),
                 ("N0", "N", 0, 0), ("N21", "N", 21, 0), ("C0", "C", 0, 0), ("C255", "C", 255, 0),
                 ("F0", "F", 0, 0), ("F21", "F", 21, 0), ("A&M", "C", 10, 0), ("A&m.B", "C", 10, 0),
                 ("A&&B", "N", 5, 1), ("&&", "L", 1, 0)]
        # These names hold no macro of a variable the script sets, so even typed as they stand they come out whole.
        harmless = [("&", "L", 1, 0), ("O'&X", "D", 8, 0), ("A&MB", "C", 3, 0)]
        for field in cases + harmless:
            with self.subTest(field[0]):
                data = dbfbuild.table([neighbours[0], field, neighbours[1]], [])
                text = self.script_of(data)
                descriptors = producer_checks.plain_descriptors(data)
                typed = [d for d in descriptors if producer_checks.skipped_comment(d) is None]
                run = design_keys.run_script(text)
                self.assertEqual(producer_checks.structure_differences(run.fields, typed), [])
                self.assertEqual(len(run.fields), 3 if b"&" in field[0].encode() else 2)
                self.assertEqual(producer_checks.needs_the_limits(descriptors[1]), field not in harmless)
                if field not in harmless:
                    producer_checks.assert_old_script_fails(self, text, descriptors)

    def test_names_the_design_screen_refuses_keep_the_rest_in_step(self):
        # A name typed before, in another case, and no name at all: typed as they stand, the design screen
        # takes the field's other keys for its name; fldprg's script builds the rest, in order.
        fields = [("ID", "C", 5, 0), ("Id", "N", 4, 0), ("", "D", 8, 0), ("NAME", "C", 9, 0), ("name", "L", 1, 0),
                  ("LAST", "N", 5, 1)]
        data = dbfbuild.table(fields, [])
        text = self.script_of(data)
        run = design_keys.run_script(text)
        self.assertEqual(run.fields, [design_keys.Field(b"ID", "C", 5, 0), design_keys.Field(b"NAME", "C", 9, 0),
                                      design_keys.Field(b"LAST", "N", 5, 1)])
        self.assertEqual(len(run.comments), 3)
        producer_checks.assert_old_script_fails(self, text, producer_checks.plain_descriptors(data))

    def test_a_lying_header_length_leaves_the_design_saved(self):
        # A header length of 33 with 200 descriptors before the terminator: a type-ahead of 2000 for
        # 2802 keys. The fields that fit are built, the rest are left out, and the design is saved.
        fields = [(f"FLD{i:03d}", "N", 10, 2) for i in range(200)]
        text = self.script_of(dbfbuild.table(fields, [], header_length=33))
        expected = [design_keys.Field(name.encode(), "N", 10, 2) for name, _, _, _ in fields]
        run = design_keys.run_script(text)
        self.assertEqual((run.fields, run.queued, run.typeahead, len(run.comments)),
                         (expected[:142], 2 + 14 * 142, 2000, 58))
        # Typed as it stands, every field: 142 built, 802 keystrokes dropped, and the design left unsaved.
        lines = text.split(b"\r\n")
        old = b"\r\n".join(lines[:6] + [b"keyboard 'FLD%03d'+m+'N10'+m+'2'+m+'n'" % i for i in range(200)]
                            + lines[-4:])
        old_run = design_keys.run_script(old, strict=False)
        self.assertEqual((old_run.fields, old_run.dropped, old_run.saved), (expected[:142], 802, False))

    def test_a_table_name_dbase_iv_cannot_type_creates_nothing_and_runs_nothing(self):
        # Run as dBASE reads it, the script of a name as it stands would create another table, or none,
        # or hand "del *.*" to DOS; the script fldprg writes for such a name is one comment.
        names = ["a&m", "x&&y", "my parts", "semi;", "(m)", "o'brien"]
        if not programs.windows_build():
            names.insert(0, "t\r\n! del *.*")
        for base in names:
            with self.subTest(base=base):
                self.write(base + ".dbf", dbfbuild.table([("NAME", "C", 20, 0)], []))
                result = process.run(programs.path("fldprg"), [base], self.folder)
                self.assertEqual((result.status, result.stdout), (0, b""))
                run = design_keys.run_script(self.read(base + ".dbs"))
                self.assertEqual((run.created, run.fields, run.dos_commands, len(run.comments)), (None, [], [], 1))


if __name__ == "__main__":
    producer_checks.main()

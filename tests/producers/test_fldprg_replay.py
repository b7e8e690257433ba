"""fldprg's scripts for the real tables and the examples, replayed through the
keystroke interpreter of design_keys and compared with each table's
descriptors. What a script cannot carry over is sorted into kinds, and each
table's kinds and counts are listed here: a new loss, or a loss that goes
away, fails the test."""

import collections
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import producer_support as ps  # noqa: E402
import design_keys  # noqa: E402
import dbfbuild  # noqa: E402

e2e = ps.e2e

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
}


def kind_of(difference, descriptor):
    name, what, table_value, rebuilt_value = difference
    if what == "skipped":
        return f"skipped type {table_value}"
    if what == "skipped wide C":
        return f"skipped C of {table_value} bytes"
    if what == "decimals" and descriptor["type"] == "F":
        return "F decimals"
    if what == "width" and descriptor["type"] == "M":
        return f"memo width {table_value} -> {rebuilt_value}"
    if what == "name" and rebuilt_value.startswith(table_value) and rebuilt_value != table_value:
        return "bytes after the name's 0x00 typed"
    return f"unexpected: {difference}"


def tables():
    """(name, path) of every real table and every example table."""
    found = []
    for kind in ("dbf", "mdx"):
        folder = e2e.fixtures_dir(kind)
        if folder is not None:
            found += [(n, os.path.join(folder, n)) for n in sorted(os.listdir(folder)) if n.lower().endswith(".dbf")]
    examples = os.path.join(e2e.SOURCE, "examples")
    found += [(n, os.path.join(examples, n)) for n in sorted(os.listdir(examples)) if n.endswith(".dbf")]
    return found


class FldprgReplayTest(e2e.FolderTest):
    def test_every_table_rebuilds_its_structure(self):
        fldprg = e2e.program("fldprg")
        found = tables()
        # The examples are always here; the real tables only beside a checkout with ../shared.
        self.assertGreater(len(found), 20 if e2e.fixtures_dir("dbf") else 1)
        for name, path in found:
            with self.subTest(name):
                with open(path, "rb") as f:
                    data = f.read()
                self.write("t.dbf", data)
                result = e2e.run(fldprg, ["t"], self.folder)
                self.assertEqual((result.status, result.stdout), (0, b""))
                run = design_keys.run_script(self.read("t.dbs"))
                descriptors = ps.plain_descriptors(data)
                by_name = {d["name"].decode("latin-1"): d for d in descriptors}
                losses = collections.Counter(kind_of(d, by_name[d[0]])
                                             for d in ps.structure_differences(run.fields, descriptors))
                self.assertEqual(dict(losses), LOSSES.get(name, {}))
                kept = len(descriptors) - sum(n for k, n in losses.items() if k.startswith("skipped"))
                self.assertEqual(len(run.fields), kept)

    def test_typeahead_holds_a_table_of_255_fields(self):
        # The widest keystrokes a field can queue: a name of ten, width and decimals of three digits.
        fields = [(f"FIELD{i:05d}", "N", 255, 255) for i in range(255)]
        self.write("t.dbf", dbfbuild.table(fields, []))
        result = e2e.run(e2e.program("fldprg"), ["t"], self.folder)
        self.assertEqual((result.status, result.stdout), (0, b""))
        text = self.read("t.dbs")
        expected = [design_keys.Field(name.encode(), "N", 255, 255) for name, _, _, _ in fields]
        run = design_keys.run_script(text)
        self.assertEqual((run.fields, run.queued, run.typeahead), (expected, 2 + 21 * 255, 2 + 21 * 255))
        # The same script with the type-ahead of 2000 that every script used to set.
        old = design_keys.run_script(ps.with_typeahead(text, ps.OLD_TYPEAHEAD), strict=False)
        self.assertEqual((old.fields, old.queued, old.dropped, old.saved),
                         (expected[:2000 // 21], 2000, 2 + 21 * 255 - 2000, False))


if __name__ == "__main__":
    ps.main()

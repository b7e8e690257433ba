"""The bundled examples as other dBASE software reads them: every file in
examples/ is what tests/support/examples.py describes; Perl XBase and npm's
dbffile read both tables, BOLT's memo text from parts.dbt included; and pgdbf
exports both tables, given their memo files.
"""

import os
import shutil
import subprocess

from support import examples, places, process, producer_checks, producers, runner

EXAMPLES = os.path.join(places.SOURCE, "examples")
# The other readers, besides the producers' own tests.
READERS = runner.Group("readers", producers.producer_need("Perl XBase", "dbffile"), runner.tools_need(["pgdbf"]))
PRODUCTION_INDEX = 28  # the header byte that names NAME.mdx the table's production index

# Each example table: its fields, its records and the memo text that each memo block holds.
TABLES = {
    "parts": (examples.PARTS_FIELDS, examples.PARTS_RECORDS, {1: examples.PARTS_MEMO_TEXTS[0]}),
    "staff": (examples.STAFF_FIELDS, examples.STAFF_RECORDS, {}),
}


def memo_text(raw, texts):
    """The memo text that a memo field's bytes point at, or None for a blank field."""
    return texts[int(raw)] if raw.strip() else None


def pgdbf_rows(sql, table):
    """The tab-separated rows of the COPY block that pgdbf writes for `table`."""
    lines = sql.decode("latin-1").split("\n")
    start = lines.index(f"\\COPY {table} FROM STDIN") + 1
    return [line.split("\t") for line in lines[start:lines.index("\\.", start)]]


def pgdbf_value(kind, text):
    """A pgdbf column in the form that producer_checks.value_matches takes."""
    if text == "\\N":
        return None
    if kind == "D":
        return text.replace("-", "")
    if kind == "L":
        return text == "t"
    return text


class ExampleReadersTest(process.FolderTest):
    def copy_examples(self):
        for name in examples.EXAMPLES:
            shutil.copy(os.path.join(EXAMPLES, name), self.folder)

    def test_bundled_files_are_what_the_generator_makes(self):
        self.assertEqual(sorted(n for n in os.listdir(EXAMPLES) if n.endswith((".dbf", ".dbt", ".mdx"))),
                         sorted(examples.EXAMPLES))
        for name, build in examples.EXAMPLES.items():
            with self.subTest(name):
                with open(os.path.join(EXAMPLES, name), "rb") as f:
                    self.assertEqual(f.read(), build())
        # dBASE opens the production index with its table: parts.mdx with parts.dbf, and staff has none.
        self.assertEqual([examples.parts()[PRODUCTION_INDEX], examples.staff()[PRODUCTION_INDEX]], [1, 0])

    @READERS
    def test_perl_xbase_and_dbffile_read_the_memo_texts(self):
        for reader in ("Perl XBase", "dbffile"):
            with self.subTest(reader):
                self.copy_examples()
                for table, (fields, records, texts) in TABLES.items():
                    reading = producers.produce(reader, "read", path=self.path(table + ".dbf"))
                    self.assertEqual([f["name"] for f in reading["fields"]], [f[0] for f in fields])
                    self.assertEqual(len(reading["records"]), len(records), table)
                    for n, ((flag, raws), read) in enumerate(zip(records, reading["records"])):
                        self.assertEqual(read["deleted"], flag == "*", f"{table} record {n}")
                        for (name, kind, _, _), raw, value in zip(fields, raws, read["values"]):
                            where = f"{reader}: {table} record {n}, {name}"
                            if kind == "M":
                                self.assertEqual(value or None, memo_text(raw, texts), where)
                            else:
                                self.assertTrue(producer_checks.value_matches(kind, raw.encode("latin-1"), value),
                                                f"{where}: {value!r} against {raw!r}")
                self.assertEqual(producers.produce(reader, "read", path=self.path("parts.dbf"))["records"][0]["values"][4],
                                 examples.PARTS_MEMO_TEXTS[0], "BOLT's memo text")

    @READERS
    def test_perl_xbase_refuses_the_tables_without_their_memo_files(self):
        self.copy_examples()
        for table in TABLES:
            os.remove(self.path(table + ".dbt"))
            with self.subTest(table), self.assertRaises(AssertionError):
                producers.produce("Perl XBase", "read", path=self.path(table + ".dbf"))

    @READERS
    def test_pgdbf_exports_both_tables(self):
        self.copy_examples()
        for table, (fields, records, _) in TABLES.items():
            with self.subTest(table):
                done = subprocess.run(["pgdbf", "-P", "-m", table + ".dbt", table + ".dbf"], cwd=self.folder,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                live = [raws for flag, raws in records if flag != "*"]  # pgdbf leaves deleted records out
                rows = pgdbf_rows(done.stdout, table)
                self.assertEqual(len(rows), len(live))
                for row, raws in zip(rows, live):
                    self.assertEqual(len(row), len(fields))
                    for (name, kind, _, _), raw, text in zip(fields, raws, row):
                        # pgdbf reads a dBASE IV memo file as if it were FoxPro's, so its memo
                        # columns say nothing of the memo texts; Perl XBase and dbffile check those.
                        if kind != "M":
                            self.assertTrue(producer_checks.value_matches(kind, raw.encode("latin-1"), pgdbf_value(kind, text)),
                                            f"{table} {name}: {text!r} against {raw!r}")


if __name__ == "__main__":
    producer_checks.main()

"""End-to-end tests of sdfout: the built program on crafted and real tables."""

import os
import re
import shutil

from support import dbfbuild, examples, places, process, programs, runner, sdfout_oracle

EXPECTED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "expected")
BANNER = programs.SDFOUT.banner


class SdfoutTest(process.FolderTest):
    def setUp(self):
        super().setUp()
        self.sdfout = programs.path("sdfout")

    def convert(self, data, base="t", args=None, **kwargs):
        self.write(base + ".dbf", data)
        result = process.run(self.sdfout, args if args is not None else [base], self.folder, **kwargs)
        self.assertEqual(self.read(base + ".dbf"), data)
        return result

    def assertCompleted(self, result, base):
        self.assertEqual(result.status, 0, result.stdout)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.lines, BANNER + [programs.SDFOUT.completion(base)])

    def test_worked_example_byte_for_byte(self):
        shutil.copy(os.path.join(places.SOURCE, "examples", "parts.dbf"), self.folder)
        result = self.convert_unchanged(self.sdfout, ["parts"], ["parts.dbf"])
        self.assertCompleted(result, "parts")
        with open(os.path.join(EXPECTED, "parts.asc"), "rb") as f:
            self.assertEqual(self.read("parts.asc"), f.read())

    def test_bundled_example_is_what_the_generator_makes(self):
        with open(os.path.join(places.SOURCE, "examples", "parts.dbf"), "rb") as f:
            self.assertEqual(f.read(), examples.parts())

    def test_no_base_name_shows_the_banner_only(self):
        self.write("t.dbf", examples.parts())
        for args in ([], [""], ["", "t"]):
            with self.subTest(args=args):
                result = process.run(self.sdfout, args, self.folder)
                self.assertEqual((result.status, result.stdout, result.lines), (0, b"", BANNER))
                self.assertEqual(os.listdir(self.folder), ["t.dbf"])

    def test_the_first_argument_is_the_base_name_whole(self):
        data = examples.parts()
        with open(os.path.join(EXPECTED, "parts.asc"), "rb") as f:
            expected = f.read()
        # (arguments, the base name they give): blanks inside an argument belong to the name, later
        # arguments are ignored, and a path may hold blanks too.
        cases = [(["t", "other"], "t"), (["my parts"], "my parts"), (["my parts", "t"], "my parts"),
                 (["my data/my parts"], "my data/my parts"), ([" t "], " t ")]
        for number, (args, base) in enumerate(cases):
            with self.subTest(args=args):
                folder = self.path(f"case{number}")
                os.makedirs(os.path.join(folder, "my data"))
                with open(os.path.join(folder, base + ".dbf"), "wb") as f:
                    f.write(data)
                result = process.run(self.sdfout, args, folder)
                self.assertCompleted(result, base)
                with open(os.path.join(folder, base + ".asc"), "rb") as f:
                    self.assertEqual(f.read(), expected)
                made = sorted(os.path.relpath(os.path.join(top, name), folder)
                              for top, _, names in os.walk(folder) for name in names)
                self.assertEqual(made, sorted([base + ".dbf", base + ".asc"]))

    def test_missing_input_reports_and_leaves_output_alone(self):
        self.write("gone.asc", b"keep me")
        for base in ("gone", "parts.dbf", "nosuchdir/gone", "gone.dbf/x", "gone for good"):
            with self.subTest(base=base):
                result = process.run(self.sdfout, [base], self.folder)
                self.assertEqual(result.status, 0)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.lines, BANNER + [base + ".dbf not found"])
        self.assertEqual(self.read("gone.asc"), b"keep me")
        self.assertEqual(sorted(os.listdir(self.folder)), ["gone.asc"])

    def test_console_lines_show_control_bytes_as_question_marks(self):
        # A terminal would take ESC ] 0 ; ... BEL for a new title, ESC [ 31 m for red, and act on LF and BS.
        hostile = "\x1b]0;PWNED\x07\x1b[31mX\nY\bZ"
        result = process.run(self.sdfout, [hostile], self.folder)
        self.assertEqual((result.status, result.stdout), (0, b""))
        self.assertEqual(result.lines, BANNER + ["?]0;PWNED??[31mX?Y?Z.dbf not found"])
        # No control byte but the line ends (CR LF on Windows, which Run.lines checks).
        self.assertEqual(re.findall(rb"[\x00-\x09\x0b\x0c\x0e-\x1f\x7f]", result.stderr), [])

    @runner.not_on("windows", "a Windows program goes by its code page, not the locale")
    def test_plain_lines_show_what_the_locale_makes_a_control_or_no_character_as_question_marks(self):
        # C1's CSI and OSC as UTF-8 characters, a byte that begins no UTF-8 character, and two characters
        # of two bytes each; in the C locale every byte above 7Fh is no character.
        name = "\u009b31m\u009d0;T".encode() + b"\xff" + "\u00e9\u00e9".encode()
        for locale, shown in (("C.UTF-8", "?31m?0;T?\u00e9\u00e9"), ("C", "??31m??0;T?????")):
            with self.subTest(locale=locale):
                result = process.run(self.sdfout, [name], self.folder, env={"LC_ALL": locale})
                self.assertEqual((result.status, result.stdout), (0, b""))
                self.assertEqual(result.stderr.decode("utf-8").split("\n")[4:], [shown + ".dbf not found", ""])

    @runner.not_on("windows", "a Windows file name holds no control byte")
    def test_output_keeps_the_name_and_the_bytes_the_console_shows_as_question_marks(self):
        base = "tab\there\x7f"
        result = self.convert(examples.parts(), base=base)
        self.assertCompleted(result, "tab?here?")
        with open(os.path.join(EXPECTED, "parts.asc"), "rb") as f:
            self.assertEqual(self.read(base + ".asc"), f.read())

    def test_input_that_is_a_directory_is_not_found(self):
        os.mkdir(self.path("dir.dbf"))
        result = process.run(self.sdfout, ["dir"], self.folder)
        self.assertEqual((result.status, result.lines[-1]), (0, "dir.dbf not found"))
        self.assertFalse(os.path.exists(self.path("dir.asc")))

    def test_base_name_with_directory_puts_both_files_there(self):
        os.mkdir(self.path("sub"))
        self.write("sub/parts.dbf", examples.parts())
        result = process.run(self.sdfout, ["sub/parts"], self.folder)
        self.assertCompleted(result, "sub/parts")
        self.assertEqual(len(self.read("sub/parts.asc")), 114)

    @runner.not_on("windows", "a Windows file system ignores case itself, and two names that differ only in case"
                " are one file there")
    def test_dos_style_lookup_ignores_ascii_case(self):
        data = examples.parts()
        self.write("ORDERS.DBF", data)
        result = process.run(self.sdfout, ["ORDERS"], self.folder)
        self.assertCompleted(result, "ORDERS")
        self.assertEqual(len(self.read("ORDERS.asc")), 114)
        # The first match in byte order is taken, and an exact name always wins.
        self.write("Orders.dbf", dbfbuild.table([("A", "C", 1, 0)], [(" ", ["1"])]))
        process.run(self.sdfout, ["orders"], self.folder)
        self.assertEqual(len(self.read("orders.asc")), 114)
        process.run(self.sdfout, ["Orders"], self.folder)
        self.assertEqual(self.read("Orders.asc"), b"1\r\n")

    def test_long_base_name_is_never_cut(self):
        base = "n" * 120
        self.write(base[:75] + ".dbf", examples.parts())
        result = process.run(self.sdfout, [base], self.folder)
        self.assertEqual(result.lines[-1], base + ".dbf not found")
        result = self.convert(examples.parts(), base=base)
        self.assertCompleted(result, base)
        too_long = "x" * 5000
        result = process.run(self.sdfout, [too_long], self.folder)
        self.assertEqual((result.status, result.lines[-1]), (0, too_long + ".dbf not found"))

    def assertFailure(self, result, number):
        match = programs.FAILURE.match(result.stdout)
        self.assertIsNotNone(match, result.stdout)
        self.assertEqual(int(match.group(1)), number)
        self.assertEqual(result.status, number)
        self.assertEqual(result.lines, BANNER)
        return match.group(2)

    def test_output_that_cannot_be_created_stops_with_005(self):
        os.mkdir(self.path("t.asc"))
        self.assertFailure(self.convert(examples.parts()), 5)

    def test_read_only_output_stops_with_005(self):
        self.write("t.asc", b"old")
        os.chmod(self.path("t.asc"), 0o444)
        # Root would write it all the same on Linux. wine runs only as the owner of its
        # prefix; the read-only attribute is what Windows goes by, for every user.
        user = 65534 if os.geteuid() == 0 and not programs.windows_build() else None
        self.assertFailure(self.convert(examples.parts(), user=user), 5)
        self.assertEqual(self.read("t.asc"), b"old")

    def test_full_disk_stops_with_101(self):
        os.symlink("/dev/full", self.path("t.asc"))
        self.assertFailure(self.convert(examples.parts()), 101)

    def test_locations_differ_by_call_site_and_repeat_by_run(self):
        data = examples.parts()
        os.symlink("/dev/full", self.path("t.asc"))
        write_site = self.assertFailure(self.convert(data), 101)
        self.assertEqual(self.assertFailure(self.convert(data), 101), write_site)
        os.remove(self.path("t.asc"))
        os.mkdir(self.path("t.asc"))
        create_site = self.assertFailure(self.convert(data), 5)
        self.assertNotEqual(write_site, create_site)

    def test_existing_output_is_replaced(self):
        self.write("t.asc", b"x" * 1000)
        self.assertCompleted(self.convert(examples.parts()), "t")
        self.assertEqual(len(self.read("t.asc")), 114)


FIELDS = [("A", "C", 2, 0), ("B", "N", 3, 0)]


def plain(records, **kwargs):
    return dbfbuild.table(FIELDS, records, **kwargs)


class SdfoutContentTest(process.FolderTest):
    """What the export makes of awkward tables."""

    def setUp(self):
        super().setUp()
        self.sdfout = programs.path("sdfout")

    def export(self, data):
        self.write("t.dbf", data)
        self.convert_unchanged(self.sdfout, ["t"], ["t.dbf"])
        return self.read("t.asc")

    def test_cases(self):
        two = [(" ", ["ab", "  1"]), ("*", ["cd", " 22"])]
        two_lines = b"ab  1\r\ncd 22\r\n"
        no_fields = dbfbuild.header() + bytes([dbfbuild.TERMINATOR])
        cases = [
            ("no records, end mark", plain([]), b""),
            ("no records, no end mark", plain([], end_mark=False), b""),
            ("without the end mark", plain(two, end_mark=False), two_lines),
            ("deleted record included", plain(two), two_lines),
            ("control bytes in a record are data",
             plain([(" ", [b"\x1a\x00", b"\r\n\x1a"])]), b"\x1a\x00\r\n\x1a\r\n"),
            ("a record starting with 0x1A ends the export",
             plain(two[:1], end_mark=False) + b"\x1aab  2", b"ab  1\r\n"),
            ("a cut record is filled with 0x1A", plain(two, end_mark=False)[:-2], b"ab  1\r\ncd \x1a\x1a\r\n"),
            ("no fields: one empty line per byte", no_fields + b"  *", b"\r\n\r\n\r\n"),
            ("shorter than a header", b"\x03\x5a", b""),
            ("header only", dbfbuild.header(), b""),
            ("width 0 adds nothing",
             dbfbuild.table([("A", "C", 2, 0), ("Z", "C", 0, 0)], [(" ", ["ab", ""])]), b"ab\r\n"),
            ("0x1A in the header", dbfbuild.table(FIELDS, two, version=0x1A), two_lines),
            ("width 13 and 255",
             dbfbuild.table([("A", "C", 13, 0), ("B", "C", 255, 0)], [(" ", ["d" * 13, "w" * 255])]),
             b"d" * 13 + b"w" * 255 + b"\r\n"),
        ]
        for name, data, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.export(data), expected)

    def test_0x1a_among_descriptors_is_data(self):
        # A width of 26 and FoxPro's record positions both put 0x1A into descriptors.
        fields = [("A", "C", 25, 0), ("B", "C", 26, 0), ("C", "C", 1, 0)]
        data = dbfbuild.table(fields, [(" ", ["a" * 25, "b" * 26, "c"])], positions=True)
        self.assertIn(b"\x1a", data[32:32 * 4])
        self.assertEqual(self.export(data), b"a" * 25 + b"b" * 26 + b"c\r\n")

    def test_records_start_at_the_header_length(self):
        two = [(" ", ["ab", "  1"]), ("*", ["cd", " 22"])]
        for extra in (b"\x00", bytes(263)):
            with self.subTest(extra=len(extra)):
                self.assertEqual(self.export(plain(two, extra_after_terminator=extra)), b"ab  1\r\ncd 22\r\n")
        # A header length that does not reach past the terminator changes nothing.
        for length in (0, 32, 97):
            with self.subTest(header_length=length):
                self.assertEqual(self.export(plain(two, header_length=length)), b"ab  1\r\ncd 22\r\n")

    def test_wide_character_fields_where_the_record_length_bears_them_out(self):
        # Clipper, FoxPro and Perl XBase store a character field of 300 bytes as width 44, decimals 1.
        records = b" ab" + b"w" * 299 + b"!" + b"*cd" + b"v" * 300

        def table(long_type, record_length):
            fields = dbfbuild.descriptor("CODE", "C", 2) + dbfbuild.descriptor("LONG", long_type, 44, 1)
            return (dbfbuild.header(records=2, record_length=record_length, field_count=2) + fields + b"\r"
                    + records + b"\x1a")

        whole = b"ab" + b"w" * 299 + b"!\r\n" + b"cd" + b"v" * 300 + b"\r\n"
        by_width_bytes = sdfout_oracle.sdf(table("C", 47))
        self.assertEqual(by_width_bytes.count(b"\r\n"), 13)
        cases = [
            ("record length 303: the whole width", table("C", 303), whole),
            ("record length 47: the width bytes alone", table("C", 47), by_width_bytes),
            ("another record length: the width bytes alone", table("C", 0), by_width_bytes),
            ("an N field's decimal count never widens it", table("N", 303), by_width_bytes),
        ]
        for name, data, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.export(data), expected)

    def test_every_field_is_exported(self):
        for count in (255, 2046, 2100):
            with self.subTest(fields=count):
                fields = [(f"F{i}", "C", 1 + i % 3, 0) for i in range(count)]
                values = ["x" * (1 + i % 3) for i in range(count)]
                # Beyond 2046 fields no header length can be stored; 0 keeps the terminator's place.
                data = dbfbuild.table(fields, [(" ", values)], header_length=0 if count > 2046 else None)
                self.assertEqual(self.export(data), "".join(values).encode() + b"\r\n")


@runner.FIXTURES
class SdfoutRealTablesTest(process.FolderTest):
    """Real tables: each line equals a plain reading of the record at the header length."""

    TABLES = ["dbase_03_cyrillic.dbf", "dbase_30.dbf", "cbrf_122019N1.dbf", "socios.dbf", "dbase_03.dbf",
              "dbase_83.dbf", "dbase_8b.dbf", "dBaseIV.dbf", "INFO.DBF", "class.dbf", "xbase_test.dbf",
              "afox5.dbf", "polygon.dbf"]

    def test_real_tables(self):
        folder = places.fixtures_dir("dbf")
        sdfout = programs.path("sdfout")
        for name in self.TABLES:
            with self.subTest(name):
                with open(os.path.join(folder, name), "rb") as f:
                    data = f.read()
                self.write("t.dbf", data)
                result = process.run(sdfout, ["t"], self.folder)
                self.assertEqual(result.status, 0)
                self.assertEqual(self.read("t.asc"), sdfout_oracle.sdf(data))
                self.assertNotEqual(self.read("t.asc"), b"")


if __name__ == "__main__":
    runner.main()

"""End-to-end tests of fldprg: the built program on crafted and real tables."""

import os
import re
import struct

from support import dbfbuild, examples, fldprg_oracle, places, process, programs, runner

EXPECTED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "expected")
BANNER = programs.FLDPRG.banner
PREAMBLE = [b"close all", b"clear all", b"set safety on", b"set dbtrap off", b"set typeahead to 2000", b"m=chr(13)"]
TYPEAHEAD_LINE = PREAMBLE.index(b"set typeahead to 2000")
SKIPPED_LINE = re.compile(rb"\A\* field \S+ skipped: type 0x([0-9A-F]{2}) is not C, N, F, D, L or M\Z")


def script(field_lines, base="t", typeahead=2000):
    """The whole text of NAME.dbs around the given field lines, with the type-ahead size it sets."""
    preamble = list(PREAMBLE)
    preamble[TYPEAHEAD_LINE] = b"set typeahead to %d" % typeahead
    closing = [b"keyboard chr(23)+'n'", b"create " + base.encode("latin-1"), b"set typeahead to 20"]
    return b"".join(line + b"\r\n" for line in preamble + list(field_lines) + closing)


def skipped(name, type_byte):
    return b"* field " + name + b" skipped: type 0x%02X is not C, N, F, D, L or M" % type_byte


def skipped_wide(name, width):
    return b"* field " + name + b" skipped: a character field of %d bytes is wider than dBASE IV allows" % width


def full(name):
    return b"* field " + name + b" skipped: the type-ahead buffer is full"


class FldprgTest(process.FolderTest):
    def setUp(self):
        super().setUp()
        self.fldprg = programs.path("fldprg")

    def convert(self, data, base="t", input_name=None):
        """Runs fldprg on `data` as the table of `base`; checks a completed run and returns NAME.dbs."""
        input_name = input_name or base + ".dbf"
        self.write(input_name, data)
        result = self.convert_unchanged(self.fldprg, [base], [input_name])
        output = self.read(base + ".dbs")
        self.assertEqual(result.lines, BANNER + fldprg_oracle.report(base, data, output))
        return output


class FldprgRunTest(FldprgTest):
    """The staff example, and what the frame does for fldprg."""

    def test_staff_example_byte_for_byte(self):
        with open(os.path.join(places.SOURCE, "examples", "staff.dbf"), "rb") as f:
            table = f.read()
        with open(os.path.join(EXPECTED, "staff.dbs"), "rb") as f:
            self.assertEqual(self.convert(table, "staff"), f.read())

    def test_bundled_example_is_what_the_generator_makes(self):
        with open(os.path.join(places.SOURCE, "examples", "staff.dbf"), "rb") as f:
            self.assertEqual(f.read(), examples.staff())

    def test_base_name_follows_create_as_typed(self):
        os.mkdir(self.path("sub"))
        no_fields = dbfbuild.header() + bytes([dbfbuild.TERMINATOR])
        for base, input_name in (("Staff", "Staff.dbf"), ("sub/Staff", "sub/Staff.dbf"), ("STAFF", "staff.dbf")):
            with self.subTest(base=base):
                self.assertEqual(self.convert(no_fields, base, input_name), script([], base))
            # Each case on its own: where case is ignored (Windows), STAFF.dbs would be Staff.dbs.
            for name in (input_name, base + ".dbs"):
                os.remove(self.path(name))

    def test_missing_input_is_reported_and_output_left_alone(self):
        self.write("gone.dbs", b"keep me")
        for base in ("gone", "staff.dbf"):
            with self.subTest(base=base):
                result = process.run(self.fldprg, [base], self.folder)
                self.assertEqual((result.status, result.stdout), (0, b""))
                self.assertEqual(result.lines, BANNER + [base + ".dbf not found"])
        self.assertEqual(sorted(os.listdir(self.folder)), ["gone.dbs"])
        self.assertEqual(self.read("gone.dbs"), b"keep me")

    def test_a_word_after_the_completion_line_on_the_fields_left_out(self):
        gis = dbfbuild.table([("X", "N", 24, 15), ("Y", "N", 24, 15), ("Z", "N", 24, 15), ("NAME", "C", 20, 0)], [])
        cases = [("gis", gis, ["3 of 4 fields are left out: see the comments in gis.DBS"]),
                 ("Twice", dbfbuild.table([("ID", "C", 5, 0), ("Id", "C", 5, 0)], []),
                  ["1 of 2 fields is left out: see the comments in Twice.DBS"]),
                 ("staff", examples.staff(), [])]
        for base, data, word in cases:
            with self.subTest(base):
                self.write(base + ".dbf", data)
                result = self.convert_unchanged(self.fldprg, [base], [base + ".dbf"])
                self.assertEqual(result.lines, BANNER + [programs.FLDPRG.completion(base)] + word)

    def test_failed_output_stops_with_the_failure_number(self):
        os.mkdir(self.path("dir.dbs"))
        os.symlink("/dev/full", self.path("full.dbs"))
        for base, number in (("dir", 5), ("full", 101)):
            with self.subTest(base=base):
                self.write(base + ".dbf", examples.staff())
                result = process.run(self.fldprg, [base], self.folder)
                match = programs.FAILURE.match(result.stdout)
                self.assertIsNotNone(match, result.stdout)
                self.assertEqual((int(match.group(1)), result.status, result.lines), (number, number, BANNER))

def descriptors(*fields):
    return b"".join(dbfbuild.descriptor(*f) for f in fields)


class FldprgTableNameTest(FldprgTest):
    """A base name that dBASE IV cannot take as the one file name of create."""

    # Names every host can hold as a file name, and those Windows refuses.
    EVERYWHERE = ["a&m", "x&&y", "my parts", "semi;", "semi; ", "a+b", "a,b", "a=b", "[ab]", "&", ";", "del\x7f",
                  "(m)", "o'brien", "v(1", "v1)"]
    NOT_ON_WINDOWS = ["t\r\n! del *.*", "say\"hi", "a*", "a?", "a<b", "a>b", "a|b", "tab\t", "\x1b]0;PWNED\x07"]

    def test_gives_one_comment_line_and_completes(self):
        for base in self.EVERYWHERE + self.NOT_ON_WINDOWS:
            with self.subTest(base=base):
                self.write(base + ".dbf", examples.staff())
                result = process.run(self.fldprg, [base], self.folder)
                self.assertEqual((result.status, result.stdout), (0, b""))
                if programs.windows_build() and base in self.NOT_ON_WINDOWS:
                    # No Windows file has such a name: the table is not found, and nothing is written.
                    self.assertEqual(result.lines, BANNER + [programs.shown_in_a_line(base) + ".dbf not found"])
                    self.assertFalse(os.path.exists(self.path(base + ".dbs")))
                else:
                    shown = programs.shown_in_a_line(base)
                    said = [programs.FLDPRG.completion(shown),
                            f"The table name cannot be typed in dBASE IV: see {shown}.DBS"]
                    self.assertEqual(result.lines, BANNER + said)
                    self.assertEqual(self.read(base + ".dbs"),
                                     fldprg_oracle.untypeable_name_script(base.encode("latin-1")))
                    os.remove(self.path(base + ".dbs"))
                os.remove(self.path(base + ".dbf"))

    def test_every_other_name_is_created_as_typed(self):
        os.mkdir(self.path("data"))
        no_fields = dbfbuild.header() + bytes([dbfbuild.TERMINATOR])
        for base in ("R_D", "data/staff", "A-B.X", "~$!#%@`^{}"):
            with self.subTest(base=base):
                self.assertEqual(self.convert(no_fields, base), script([], base))


class FldprgStructureTest(FldprgTest):
    """What the script makes of awkward tables."""

    def test_cases(self):
        header = dbfbuild.header()
        a, b = ("A", "C", 2), ("B", "N", 5, 1)
        a_line, b_line = b"keyboard 'A'+m+'C2'+m+'n'", b"keyboard 'B'+m+'N5'+m+'1'+m+'n'"
        # Without a terminator a record of 32 bytes reads as a descriptor: " BCDEFGHIJ", type C, width 7.
        record = b" BCDEFGHIJKC" + b"wxyz" + bytes([7, 0]) + b"." * 14
        cases = [
            ("no fields", header + b"\r", []),
            ("no fields, records after the terminator", header + b"\r" + record + b"\x1a", []),
            ("a file of 32 bytes", header, []),
            ("a file shorter than a header", b"\x8b\x5a\x1a", []),
            ("an empty file", b"", []),
            ("0x1A in the header",
             dbfbuild.header(version=0x1A, records=26) + descriptors(a, b) + b"\r", [a_line, b_line]),
            ("0x1A in a descriptor is data",
             dbfbuild.table([("A", "C", 25, 0), ("B", "C", 26, 0), ("C", "L", 1, 0)], [], positions=True),
             [b"keyboard 'A'+m+'C25'+m+'n'", b"keyboard 'B'+m+'C26'+m+'n'", b"keyboard 'C'+m+'L'"]),
            ("0x1A where a descriptor begins is data",
             header + dbfbuild.descriptor("", "D", 8, name_bytes=b"\x1aX") + b"\r", [b"keyboard 'X'+m+'Dn'"]),
            ("width 13 is data", header + descriptors(("W", "C", 13), ("N", "N", 20, 13)) + b"\r",
             [b"keyboard 'W'+m+'C13'+m+'n'", b"keyboard 'N'+m+'N20'+m+'13'+m+'n'"]),
            ("ends inside a descriptor", header + descriptors(a, b)[:-1], [a_line]),
            ("ends after a descriptor, no terminator", header + descriptors(a, b), [a_line, b_line]),
            ("no terminator: records read as descriptors, a cut one dropped",
             header + descriptors(a) + record + record[:20] + b"\x1a",
             [a_line, b"keyboard 'BCDEFGHIJ'+m+'C7'+m+'n'"]),
            ("name bytes",
             header + dbfbuild.descriptor("", "C", 1, name_bytes=b"\x00A B\x01\x80\xff\x00\x7f\tK") + b"\r",
             [b"keyboard 'AB\x80\xff\x7f'+m+'C1'+m+'n'"]),
            ("an empty name", header + dbfbuild.descriptor("", "N", 4, 0, name_bytes=b"  \x00 ") + b"\r",
             [b"* field number 1 skipped: it has no name"]),
            ("names the design screen takes once, in upper case",
             header + descriptors(("ID", "C", 5), ("Id", "N", 4), ("NAME", "C", 9), ("id", "I", 4), ("name", "L", 1))
             + dbfbuild.descriptor("", "D", 8, name_bytes=b"\x00" * 11) + b"\r",
             [b"keyboard 'ID'+m+'C5'+m+'n'", b"* field Id skipped: an earlier field has the same name",
              b"keyboard 'NAME'+m+'C9'+m+'n'", skipped(b"id", 0x49),
              b"* field name skipped: an earlier field has the same name", b"* field number 6 skipped: it has no name"]),
            ("apostrophes and other types keep later fields in step",
             header + descriptors(("O'BRIEN", "C", 5), ("ID", "I", 4), ("STAMP", "T", 8), ("low", "c", 3),
                                  ("'", "F", 9, 3), ("LAST", "M", 10)) + b"\r",
             [b"keyboard 'O'+\"'\"+'BRIEN'+m+'C5'+m+'n'", skipped(b"ID", 0x49), skipped(b"STAMP", 0x54),
              skipped(b"low", 0x63), b"keyboard \"'\"+m+'F9'+m+'n'", b"keyboard 'LAST'+m+'M'"]),
            ("a character field wider than 255, its high byte in the decimal count, as the record length says",
             dbfbuild.header(record_length=1 + 4 + 300 + 512 + 5)
             + descriptors(("CODE", "C", 4), ("LONGTEXT", "C", 44, 1), ("EVEN", "C", 0, 2), ("QTY", "N", 5, 1))
             + b"\r",
             [b"keyboard 'CODE'+m+'C4'+m+'n'", skipped_wide(b"LONGTEXT", 300), skipped_wide(b"EVEN", 512),
              b"keyboard 'QTY'+m+'N5'+m+'1'+m+'n'"]),
        ]
        for name, data, field_lines in cases:
            with self.subTest(name):
                self.assertEqual(self.convert(data), script(field_lines))

    def test_fields_beyond_dbase_iv_limits_get_a_comment_and_later_fields_stay_in_step(self):
        header = dbfbuild.header()
        after = ("AFTER", "C", 10)
        after_line = b"keyboard 'AFTER'+m+'C10'+m+'n'"
        cases = [
            # GDAL's real number, and what other GIS tools write.
            (("PRICE", "N", 24, 15), b"* field PRICE skipped: a numeric field of 24 digits is wider than dBASE IV allows"),
            (("AREA", "N", 33, 16), b"* field AREA skipped: a numeric field of 33 digits is wider than dBASE IV allows"),
            # npm dbf's number.
            (("RATIO", "N", 3, 3), b"* field RATIO skipped: a numeric field of 3 digits cannot hold 3 decimals in dBASE IV"),
            (("N20D19", "N", 20, 19),
             b"* field N20D19 skipped: a numeric field of 20 digits cannot hold 19 decimals in dBASE IV"),
            (("N0", "N", 0, 0), b"* field N0 skipped: a numeric field of 0 digits is narrower than dBASE IV allows"),
            (("C0", "C", 0, 0), b"* field C0 skipped: a character field of 0 bytes is narrower than dBASE IV allows"),
            (("C255", "C", 255, 0), b"* field C255 skipped: a character field of 255 bytes is wider than dBASE IV allows"),
            (("F0", "F", 0, 0), b"* field F0 skipped: a float field of 0 digits is narrower than dBASE IV allows"),
            (("F21", "F", 21, 2), b"* field F21 skipped: a float field of 21 digits is wider than dBASE IV allows"),
            (("N20D18", "N", 20, 18), b"keyboard 'N20D18'+m+'N20'+m+'18'+m+'n'"),
            (("N4D3", "N", 4, 3), b"keyboard 'N4D3'+m+'N4'+m+'3'+m+'n'"),
            (("C254", "C", 254, 0), b"keyboard 'C254'+m+'C254'+m+'n'"),
            (("F20D20", "F", 20, 20), b"keyboard 'F20D20'+m+'F20'+m+'n'"),
        ]
        for field, line in cases:
            with self.subTest(field[0]):
                data = header + descriptors(field, after) + b"\r"
                self.assertEqual(self.convert(data), script([line, after_line]))
                # The reading that the real tables are compared with makes the same lines.
                self.assertEqual(fldprg_oracle.field_lines(data), [line, after_line])

    def test_ampersands_in_names_are_typed_as_chr38(self):
        header = dbfbuild.header()
        fields = [("A&M", "C", 10), ("&", "L", 1), ("A&&B", "N", 5, 1), ("O'&X", "D", 8), ("AM", "C", 1)]
        lines = [b"keyboard 'A'+chr(38)+'M'+m+'C10'+m+'n'", b"keyboard chr(38)+m+'L'",
                 b"keyboard 'A'+chr(38)+chr(38)+'B'+m+'N5'+m+'1'+m+'n'", b"keyboard 'O'+\"'\"+chr(38)+'X'+m+'Dn'",
                 b"keyboard 'AM'+m+'C1'+m+'n'"]
        data = header + descriptors(*fields) + b"\r"
        self.assertEqual(self.convert(data), script(lines))
        self.assertEqual(fldprg_oracle.field_lines(data), lines)

    def test_a_lying_header_length_leaves_out_the_fields_the_typeahead_cannot_hold(self):
        # A header length of 33 sizes the type-ahead at 2000; each field queues 14 keys, so 142 fit
        # with the closing line's 2, and from the 143rd on every field gets a comment, whatever it is.
        fields = [(f"FLD{i:03d}", "N", 10, 2) for i in range(200)]
        fields[150] = ("ODD", "T", 8, 0)
        fields[160] = ("WIDE", "C", 255, 0)
        data = dbfbuild.table(fields, [], header_length=33)
        typed = [b"keyboard 'FLD%03d'+m+'N10'+m+'2'+m+'n'" % i for i in range(142)]
        lines = typed + [full(f[0].encode()) for f in fields[142:]]
        self.assertEqual(self.convert(data), script(lines))
        self.assertEqual(fldprg_oracle.field_lines(data), lines)

    def test_no_field_limit(self):
        kinds = [("C", 10, 0, "'+m+'C10'+m+'n'"), ("N", 6, 2, "'+m+'N6'+m+'2'+m+'n'"), ("D", 8, 0, "'+m+'Dn'")]
        fields = [(f"F{i}", *kinds[i % 3][:3]) for i in range(300)]
        expected = [f"keyboard 'F{i}{kinds[i % 3][3]}".encode() for i in range(300)]
        self.assertEqual(self.convert(dbfbuild.table(fields, [])), script(expected, typeahead=6302))

    def test_typeahead_holds_every_keystroke(self):
        # The size allows 21 keys a field and 2 for the closing line, so 2000 is enough for 95 fields. The
        # widest field dBASE IV takes queues 19: a name of ten, a width of two digits and 18 decimals.
        def fields(count):
            return [(f"FIELD{i:05d}", "N", 20, 18) for i in range(count)]

        def line(i):
            return b"keyboard 'FIELD%05d'+m+'N20'+m+'18'+m+'n'" % i

        cases = [(count, dbfbuild.table(fields(count), []), [line(i) for i in range(count)], size)
                 for count, size in ((94, 2000), (95, 2000), (96, 2018), (255, 5357))]
        # A header length with room for 1600 descriptors; three stand there.
        cases.append((1600, dbfbuild.table(fields(3), [], header_length=33 + 32 * 1600),
                      [line(i) for i in range(3)], 32000))
        # The first 20 bytes of the 255-field table: its header length is there, its header is not whole.
        cases.append((20, cases[3][1][:20], [], 2000))
        for what, data, field_lines, size in cases:
            with self.subTest(what):
                self.assertEqual(self.convert(data), script(field_lines, typeahead=size))


class FldprgWidthTest(FldprgTest):
    """A character field with a decimal byte: as wide as sdfout exports it."""

    def test_the_record_length_decides_as_for_sdfout(self):
        fields = [("CODE", "C", 10, 1), ("QTY", "N", 4, 0)]
        cases = [
            # The record length fits the width bytes: CODE is 10 wide, the line ABCDEFGHIJ and QTY.
            ("the narrow record length", dbfbuild.table(fields, [(" ", ["ABCDEFGHIJ", "  12"])]),
             [b"keyboard 'CODE'+m+'C10'+m+'n'", b"keyboard 'QTY'+m+'N4'+m+'0'+m+'n'"], 14),
            # The record length bears out 266 bytes: wider than dBASE IV takes, and exported whole.
            ("the wide record length",
             dbfbuild.table(fields, [(" ", ["A" * 266, "  12"])], record_length=1 + 266 + 4),
             [skipped_wide(b"CODE", 266), b"keyboard 'QTY'+m+'N4'+m+'0'+m+'n'"], 270),
        ]
        sdfout = programs.path("sdfout")
        for what, data, lines, line_width in cases:
            with self.subTest(what):
                self.assertEqual(self.convert(data), script(lines))
                self.assertEqual(fldprg_oracle.field_lines(data), lines)
                result = process.run(sdfout, ["t"], self.folder)
                self.assertEqual((result.status, result.stdout), (0, b""))
                # The line is the record less its flag: in the narrow reading the C10 and N4 typed above.
                self.assertEqual(self.read("t.asc"), data[32 + 2 * 32 + 2:-1] + b"\r\n")
                self.assertEqual(len(self.read("t.asc")), line_width + 2)


@runner.FIXTURES
class FldprgRealTablesTest(FldprgTest):
    """Real tables: one line per descriptor, as fldprg's rules (support/fldprg_oracle.py) give it."""

    # Lines known from what each table is, independent of how the descriptors are read.
    KNOWN = {
        "dbase_03_cyrillic.dbf": [b"keyboard '\xd0\xa8\xd0\x90\xd0\xa0'+m+'C25'+m+'n'",
                                  b"keyboard '\xd0\x9f\xd0\x9b\xd0\x9e\xd0\xa9\xd0\x90'+m+'N15'+m+'2'+m+'n'"],
        "polygon.dbf": [],
    }
    FIELD_COUNTS = {"dbase_30.dbf": 145, "socios.dbf": 133, "dbase_03.dbf": 31, "dBaseIV.dbf": 7}
    # dbase_03 has two fields named Point_ID, and the design screen takes a name once.
    SAME_NAMES = {"dbase_03.dbf": [b"* field Point_ID skipped: an earlier field has the same name"]}
    # Visual FoxPro's datetime fields (T) are the only types here that the design screen lacks.
    SKIPPED_TYPES = {"dbase_30.dbf": ["54", "54"]}
    # xBaseJ's BDFFILE is a character field of 260 bytes (width byte 4, decimal byte 1), as its record length says.
    WIDE_FIELDS = {"BALSET.DBF": [skipped_wide(b"BDFFILE", 260)]}

    def test_real_tables(self):
        folder = places.fixtures_dir("dbf")
        for name in sorted(os.listdir(folder)):
            with self.subTest(name):
                with open(os.path.join(folder, name), "rb") as f:
                    data = f.read()
                out = self.convert(data)
                self.assertEqual(out, script(fldprg_oracle.field_lines(data), typeahead=fldprg_oracle.typeahead(data)))
                lines = out.split(b"\r\n")[len(PREAMBLE):-4]
                if name in self.KNOWN:
                    self.assertEqual(lines, self.KNOWN[name])
                if name in self.FIELD_COUNTS:
                    self.assertEqual(len(lines), self.FIELD_COUNTS[name])
                skipped_types = [m.group(1).decode() for m in map(SKIPPED_LINE.match, lines) if m]
                self.assertEqual(skipped_types, self.SKIPPED_TYPES.get(name, []))
                self.assertEqual([line for line in lines if line.endswith(b" is wider than dBASE IV allows")],
                                 self.WIDE_FIELDS.get(name, []))
                self.assertEqual([line for line in lines if line.endswith(b" an earlier field has the same name")],
                                 self.SAME_NAMES.get(name, []))
                header_length = struct.unpack_from("<H", data, 8)[0]
                self.assertLessEqual(32 + 32 * len(lines) + 1, header_length)


if __name__ == "__main__":
    runner.main()

"""The keystroke interpreter that the replay checks stand on: it must rebuild
what a script types, and refuse a script whose keystrokes are out of step."""

import contextlib
import unittest

from support import fldprg_oracle, producer_checks
from support.design_keys import Field, ScriptError, run_index_script, run_script
from support.mdx_layout import Tag

PREAMBLE = [b"close all", b"clear all", b"set safety on", b"set dbtrap off", b"set typeahead to 2000", b"m=chr(13)"]
CLOSING = [b"keyboard chr(23)+'n'", b"create t", b"set typeahead to 20"]


def script(*field_lines, closing=CLOSING):
    return b"".join(line + b"\r\n" for line in PREAMBLE + list(field_lines) + closing)


class DesignKeysTest(unittest.TestCase):
    def test_rebuilds_what_the_lines_type(self):
        run = run_script(script(b"keyboard 'NAME'+m+'C20'+m+'n'", b"keyboard 'SALARY'+m+'N8'+m+'2'+m+'n'",
                                b"keyboard 'RATE'+m+'F12'+m+'n'", b"keyboard 'HIRED'+m+'Dn'",
                                b"keyboard 'O'+\"'\"+'K'+m+'L'", b"* field ID skipped: type 0x49 is not C, N, F, D, L or M",
                                b"keyboard [NOTES]+chr(13)+'M'"))
        self.assertEqual(run.fields, [Field(b"NAME", "C", 20, 0), Field(b"SALARY", "N", 8, 2),
                                      Field(b"RATE", "F", 12, 0), Field(b"HIRED", "D", 8, 0),
                                      Field(b"O'K", "L", 1, 0), Field(b"NOTES", "M", 10, 0)])
        self.assertEqual((run.created, run.queued, run.typeahead, len(run.comments)), (b"t", 55, 2000, 1))

    def test_drops_the_keystrokes_beyond_the_typeahead_size(self):
        # 'NAMEi' Enter C 2 0 Enter n: 11 keys a field; Ctrl+W and n: 2 more, 46 in all.
        fields = [b"keyboard 'NAME%d'+m+'C20'+m+'n'" % i for i in range(4)]
        for size, typed, dropped, saved in [(46, 4, 0, True), (45, 4, 1, False), (44, 4, 2, False),
                                            (43, 3, 3, False), (20, 1, 26, False)]:
            with self.subTest(size=size):
                preamble = [b"set typeahead to %d" % size if line.startswith(b"set typeahead") else line
                            for line in PREAMBLE]
                text = b"".join(line + b"\r\n" for line in preamble + fields + CLOSING)
                run = run_script(text, strict=False)
                self.assertEqual((len(run.fields), run.queued, run.dropped, run.saved),
                                 (typed, size if dropped else 46, dropped, saved))
                # The keystrokes beyond the size are the ones dropped, the last line's first.
                every = b"".join(b"NAME%d\rC20\rn" % i for i in range(4)) + b"\x17n"
                self.assertEqual(run.keys, every[:size])
                if not saved:
                    with self.assertRaises(ScriptError):
                        run_script(text)

    def test_a_refused_width_or_decimal_count_keeps_the_column_for_the_next_entry(self):
        cases = [
            # Each refused entry is typed again as an accepted one, which shows where the cursor stayed.
            ("C of 255 bytes", b"keyboard 'A'+m+'C255'+m+'10'+m+'n'", Field(b"A", "C", 10, 0)),
            ("C of 0 bytes", b"keyboard 'A'+m+'C0'+m+'1'+m+'n'", Field(b"A", "C", 1, 0)),
            ("N of 21 digits", b"keyboard 'A'+m+'N21'+m+'20'+m+'2'+m+'n'", Field(b"A", "N", 20, 2)),
            ("N of 0 digits", b"keyboard 'A'+m+'N0'+m+'3'+m+'0'+m+'n'", Field(b"A", "N", 3, 0)),
            ("F of 21 digits", b"keyboard 'A'+m+'F21'+m+'20'+m+'n'", Field(b"A", "F", 20, 0)),
            ("19 decimals", b"keyboard 'A'+m+'N20'+m+'19'+m+'18'+m+'n'", Field(b"A", "N", 20, 18)),
            ("3 decimals in 3 digits", b"keyboard 'A'+m+'N3'+m+'3'+m+'2'+m+'n'", Field(b"A", "N", 3, 2)),
        ]
        for what, line, field in cases:
            with self.subTest(what):
                self.assertEqual(run_script(script(line)).fields, [field])
        # The limits themselves are taken.
        run = run_script(script(b"keyboard 'A'+m+'C254'+m+'n'", b"keyboard 'B'+m+'N20'+m+'18'+m+'n'",
                                b"keyboard 'C'+m+'N4'+m+'3'+m+'n'", b"keyboard 'D'+m+'C1'+m+'n'",
                                b"keyboard 'E'+m+'F20'+m+'n'", b"keyboard 'F'+m+'N1'+m+'0'+m+'n'"))
        self.assertEqual(run.fields, [Field(b"A", "C", 254, 0), Field(b"B", "N", 20, 18), Field(b"C", "N", 4, 3),
                                      Field(b"D", "C", 1, 0), Field(b"E", "F", 20, 0), Field(b"F", "N", 1, 0)])

    def test_an_empty_name_or_one_typed_before_keeps_the_name_column_for_the_next_entry(self):
        cases = [
            # Each refused name is followed by one the screen takes, which shows where the cursor stayed.
            ("an empty name", [b"keyboard ''+m+'A'+m+'L'"], [Field(b"A", "L", 1, 0)]),
            ("the same name in another case", [b"keyboard 'ID'+m+'L'", b"keyboard 'Id'+m+'B'+m+'L'"],
             [Field(b"ID", "L", 1, 0), Field(b"B", "L", 1, 0)]),
            ("one refused name after another", [b"keyboard 'A'+m+'L'", b"keyboard 'a'+m+''+m+'A'+m+'B'+m+'L'"],
             [Field(b"A", "L", 1, 0), Field(b"B", "L", 1, 0)]),
            ("a name within another is another name", [b"keyboard 'AB'+m+'L'", b"keyboard 'A'+m+'L'"],
             [Field(b"AB", "L", 1, 0), Field(b"A", "L", 1, 0)]),
        ]
        for what, lines, fields in cases:
            with self.subTest(what):
                self.assertEqual(run_script(script(*lines)).fields, fields)
        # Typed as fldprg once typed them, the field's other keys become its name: out of step.
        for lines in ([b"keyboard ''+m+'C5'+m+'n'"], [b"keyboard 'ID'+m+'C5'+m+'n'", b"keyboard 'Id'+m+'C5'+m+'n'"]):
            with self.subTest(lines), self.assertRaises(ScriptError):
                run_script(script(*lines))

    def test_macro_substitution_inside_quoted_strings(self):
        cases = [
            # &M is m, Enter: the name ends at A, and the type letter follows.
            ("&M as the name's end", [b"keyboard 'A&M'+'L'"], [Field(b"A", "L", 1, 0)]),
            ("&m. with its period", [b"keyboard 'A&m.L'"], [Field(b"A", "L", 1, 0)]),
            ("an unknown variable stays", [b"keyboard 'A&MX'+m+'L'"], [Field(b"A&MX", "L", 1, 0)]),
            ("a lone &", [b"keyboard '&'+m+'L'"], [Field(b"&", "L", 1, 0)]),
            ("chr(38) is no macro", [b"keyboard 'A'+chr(38)+'M'+m+'L'"], [Field(b"A&M", "L", 1, 0)]),
            ("&& after the command", [b"keyboard 'A'+m+'L' && the flag"], [Field(b"A", "L", 1, 0)]),
        ]
        for what, lines, fields in cases:
            with self.subTest(what):
                self.assertEqual(run_script(script(*lines)).fields, fields)
        # A&M's line as it stands: the type letter meets the Enter that follows the name.
        # && inside a string still starts a comment: the string is left unclosed.
        for line in (b"keyboard 'A&M'+m+'L'", b"keyboard 'A&&B'+m+'L'"):
            with self.subTest(line), self.assertRaises(ScriptError):
                run_script(script(line))

    def test_refuses_keystrokes_out_of_step(self):
        cases = [
            ("no index answer", [b"keyboard 'A'+m+'C5'+m"]),
            ("no decimal count", [b"keyboard 'A'+m+'N5'+m+'n'"]),
            ("a decimal count for F", [b"keyboard 'A'+m+'F5'+m+'2'+m+'n'"]),
            ("an index answer for L", [b"keyboard 'A'+m+'Ln'"]),
            ("a type the screen lacks", [b"keyboard 'A'+m+'I'"]),
            ("a width that is no number", [b"keyboard 'A'+m+'Cx'+m+'n'"]),
            ("an unclosed string", [b"keyboard 'A+m+'L'"]),
            ("an unknown variable", [b"keyboard 'A'+enter+'L'"]),
            ("an unknown command", [b"append blank"]),
        ]
        for what, lines in cases:
            with self.subTest(what):
                with self.assertRaises(ScriptError):
                    run_script(script(*lines))
        for what, text in [("no create", script(closing=[b"keyboard chr(23)+'n'"])),
                           ("keystrokes left after Ctrl+W", script(closing=[b"keyboard chr(23)+'nn'", b"create t"])),
                           ("no CR LF at the end", script()[:-2]),
                           ("a bare LF", script(b"keyboard 'A'+m+'L'\nkeyboard 'B'+m+'L'"))]:
            with self.subTest(what):
                with self.assertRaises(ScriptError):
                    run_script(text)


def creating(name):
    """The closing lines of a script that creates the table `name`, its bytes as they stand."""
    return [b"keyboard chr(23)+'n'", b"create " + name, b"set typeahead to 20"]


class TableNameTest(unittest.TestCase):
    """A name in create as the dot prompt reads it, and the one comment that stands for it instead."""

    FIELD = b"keyboard 'NAME'+m+'C20'+m+'n'"

    def test_a_name_as_it_stands_creates_another_table_or_runs_a_command(self):
        cases = [
            # The CR LF ends the line: create t, then ! hands del *.* to DOS.
            (b"t\r\n! del *.*", b"t", [b"del *.*"]),
            # &m is the script's own m, Enter.
            (b"a&m", b"a\r", []),
            # && starts a comment.
            (b"x&&y", b"x", []),
        ]
        for name, created, commands in cases:
            with self.subTest(name):
                run = run_script(script(self.FIELD, closing=creating(name)), strict=False)
                self.assertEqual((run.created, run.dos_commands), (created, commands))
                self.assertNotEqual(run.created, name)
                with self.assertRaises(ScriptError) if commands else contextlib.nullcontext():
                    run_script(script(self.FIELD, closing=creating(name)))
        # A name in parentheses is an expression: (m) creates the table named by m's value, Enter.
        run = run_script(script(self.FIELD, closing=creating(b"(m)")))
        self.assertEqual((run.created, run.fields), (b"\r", [Field(b"NAME", "C", 20, 0)]))
        # A blank splits the name in two; a ; runs the line on into the next, and its blank with it; a quote
        # or a parenthesis is no part of a file name.
        for name in (b"my parts", b"semi;", b"o'brien", b"v(1", b"(x"):
            with self.subTest(name), self.assertRaises(ScriptError):
                run_script(script(self.FIELD, closing=creating(name)))

    def test_the_comment_in_its_place_runs_nothing(self):
        for name in (b"t\r\n! del *.*", b"a&m", b"x&&y", b"my parts", b"semi;", b"a&m;", b"(m)", b"o'brien"):
            with self.subTest(name):
                run = run_script(fldprg_oracle.untypeable_name_script(name))
                self.assertEqual((run.created, run.fields, run.dos_commands, run.queued), (None, [], [], 0))
                self.assertEqual(len(run.comments), 1)

    def test_a_name_that_can_be_typed_is_created_as_it_stands(self):
        for name in (b"R_D", b"C:DATA\\STAFF", b"data/staff"):
            with self.subTest(name):
                run = run_script(script(self.FIELD, closing=creating(name)))
                self.assertEqual((run.created, run.fields), (name, [Field(b"NAME", "C", 20, 0)]))


def index_script(lines, deleted):
    text = lines + [b"reindex", b"", b"Procedure del_tags"] + ([b"delete tag " + deleted] if deleted else [])
    return b"".join(line + b"\r\n" for line in text + [b"return"])


class IndexScriptTest(unittest.TestCase):
    """Tags with a macro or a continuation mark in their lines, as tagprg wrote them before it left them out."""

    def test_plain_tags_are_built_and_deleted(self):
        run = run_index_script(index_script([b"index on UPPER(PART) tag PART unique",
                                             b"index on PRICE tag PRICE for QTY>0 .AND. STOCK descending"],
                                            b"PART,PRICE"))
        self.assertEqual(run.tags, [Tag(b"PART", b"UPPER(PART)", b"", False, True),
                                    Tag(b"PRICE", b"PRICE", b"QTY>0 .AND. STOCK", True, False)])
        self.assertEqual((run.deleted, run.reindexed), ([b"PART", b"PRICE"], True))

    def test_a_tag_as_it_stands_builds_another_tag_or_none(self):
        # In the session that ran a .dbs, m is Enter.
        session = {b"m": b"\r"}
        cases = [
            # && cuts the line: no FOR, no UNIQUE, and del_tags deletes A alone.
            ([b"index on KEY1 tag A&&B for QTY>0 unique"], b"A&&B", [Tag(b"A", b"KEY1")], [b"A"]),
            # D&M is D and Enter.
            ([b"index on KEY3 tag D&M"], b"D&M", [Tag(b"D\r", b"KEY3")], [b"D\r"]),
        ]
        for lines, deleted, tags, names in cases:
            with self.subTest(deleted):
                run = run_index_script(index_script(lines, deleted), session)
                self.assertEqual((run.tags, run.deleted), (tags, names))
        # C; runs its line on into reindex: a tag Creindex and no reindex; and the delete line on into
        # return, so that del_tags never returns.
        run = run_index_script(index_script([b"index on KEY2 tag C;"], b""), session)
        self.assertEqual(([t.name for t in run.tags], run.reindexed), ([b"Creindex"], False))
        with self.assertRaises(ScriptError):
            run_index_script(index_script([b"index on KEY2 tag C;"], b"C;"), session)

    def test_the_comments_in_their_place_build_nothing(self):
        skipped = b" skipped: dBASE IV cannot take its name or expressions as written"
        text = index_script([b"* tag A&&B" + skipped, b"* tag C;" + skipped, b"* tag D&M" + skipped], b"")
        run = run_index_script(text, {b"m": b"\r"})
        self.assertEqual((run.tags, run.deleted, run.reindexed, len(run.comments)), ([], [], True, 3))


if __name__ == "__main__":
    producer_checks.main()

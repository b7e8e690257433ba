"""Tables made by python3-dbf (dBASE III, FoxPro, Visual FoxPro and Clipper
kinds), run through sdfout, fldprg and tagprg."""

from support import producer_checks, producers

KINDS = ("db3", "fp", "vfp")

# Types of FoxPro and Visual FoxPro that dBASE IV's design screen does not have.
FOX_EXTRA = {
    "fp": [({"name": "PICTURE", "type": "P", "width": 10}, "pic"), ({"name": "GENERAL", "type": "G", "width": 10}, "gen")],
    "vfp": [({"name": "COUNT", "type": "I", "width": 4}, 26), ({"name": "STAMP", "type": "T", "width": 8}, "2020-01-02T03:04:05"),
            ({"name": "PRICE", "type": "Y", "width": 8}, 1.5), ({"name": "RATIO", "type": "B", "width": 8}, 0.25),
            ({"name": "GENERAL", "type": "G", "width": 4}, "gen"), ({"name": "MAYBE", "type": "C", "width": 3, "null": True}, "yes")],
}


class PythonDbfTest(producer_checks.ProducerTest):
    producer = "python3-dbf"

    def test_six_types_memo_and_deleted_record(self):
        for kind in KINDS:
            with self.subTest(kind=kind):
                fields = [dict(f) for f in producers.SIX] + [f for f, _ in FOX_EXTRA.get(kind, [])]
                records = [(flag, values + [v for _, v in FOX_EXTRA.get(kind, [])]) for flag, values in producers.SIX_RECORDS]
                base = "six_" + kind
                self.make(base, fields, records, kind=kind)
                lost = [("RATE", "decimals", 3, 0)]
                if kind == "vfp":
                    # Visual FoxPro's memo field is 4 bytes; the design screen makes every memo 10.
                    lost.append(("NOTES", "width", 4, 10))
                    lost += [(f["name"], "skipped", f["type"], None) for f, _ in FOX_EXTRA[kind][:-1]]
                    lost.append(("_NULLFLAGS", "skipped", "0", None))
                    # python3-dbf's reader does not list its null-flags field; memo widths are not compared.
                    against_reader = [d for d in lost if d[0] not in ("NOTES", "_NULLFLAGS")]
                else:
                    lost += [(f["name"], "skipped", f["type"], None) for f, _ in FOX_EXTRA.get(kind, [])]
                    against_reader = None
                self.run_all(f"{kind}: C N F D L M, memo, deleted", base, lost, against_reader)

    def test_no_records(self):
        for kind in KINDS:
            with self.subTest(kind=kind):
                self.make("none_" + kind, producers.SIX, [], kind=kind)
                lost = [("RATE", "decimals", 3, 0)]
                if kind == "vfp":
                    lost.append(("NOTES", "width", 4, 10))
                self.run_all(f"{kind}: 0 records", "none_" + kind, lost)
                self.assertEqual(self.read("none_" + kind + ".asc"), b"")

    def test_128_and_255_fields(self):
        for kind in KINDS:
            for count in (128, 255):
                with self.subTest(kind=kind, fields=count):
                    base = f"many{count}_{kind}"
                    fields, records = producers.many_fields(count)
                    self.make(base, fields, records, kind=kind)
                    lost = [("MEMOFIELD0", "width", 4, 10)] if kind == "vfp" else []
                    run = self.run_all(f"{kind}: {count} fields", base, lost)
                    self.assertEqual(len(run.fields), count)

    def test_clipper_character_field_wider_than_255(self):
        # Clipper keeps the high byte of a character field's width in the decimal-count byte.
        fields = [{"name": "CODE", "type": "C", "width": 4}, {"name": "LONGTEXT", "type": "C", "width": 300},
                  {"name": "QTY", "type": "N", "width": 5}]
        self.make("wide", fields, [(" ", ["ab", "w" * 299 + "!", 12]), ("*", ["cd", "v" * 300, 3])], kind="clp")
        data = self.read("wide.dbf")
        self.assertEqual(data[32 + 32 + 16:32 + 32 + 18], bytes([300 % 256, 300 // 256]))
        # The design screen takes no field that wide: a comment stands for it, and the later fields stay in step.
        self.run_all("clp: C(300)", "wide", [("LONGTEXT", "skipped wide C", 300, None)], read_options=["clp"])


if __name__ == "__main__":
    producer_checks.main("python3-dbf")

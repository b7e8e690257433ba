"""python3-dbf as a producer: `make` builds a table from a JSON description
on stdin, `read` prints what python3-dbf's own reader finds in a table.

Run it with Debian's /usr/bin/python3, where python3-dbf installs.
"""

import datetime
import json
import sys

import dbf


def field_text(f):
    """The field as python3-dbf takes it: NAME C(26), NAME N(10,2), NAME D, with null for a nullable field."""
    kind, width, decimals = f["type"], f["width"], f.get("decimals", 0)
    if kind == "C":
        text = f"{f['name']} C({width})"
    elif kind in "NF":
        text = f"{f['name']} {kind}({width},{decimals})"
    else:
        text = f"{f['name']} {kind}"
    return text + (" null" if f.get("null") else "")


def value_of(f, value):
    if value is None:
        return None
    kind = f["type"]
    if kind == "D":
        return datetime.date.fromisoformat(value)
    if kind == "T":
        return datetime.datetime.fromisoformat(value)
    if kind in "GP":
        return value.encode("latin-1")
    return value


def make(description):
    fields = description["fields"]
    table = dbf.Table(description["file"], "; ".join(field_text(f) for f in fields), dbf_type=description["kind"],
                      codepage="cp437")
    table.open(dbf.READ_WRITE)
    for record in description["records"]:
        table.append(tuple(value_of(f, v) for f, v in zip(fields, record["values"])))
        if record["deleted"]:
            dbf.delete(table[-1])
    table.close()


def plain(value):
    if value is None or isinstance(value, (bool, int, float, str)):
        return value
    if isinstance(value, bytes):
        return value.decode("latin-1")
    if isinstance(value, datetime.datetime):
        return value.isoformat()
    if isinstance(value, datetime.date):
        return value.strftime("%Y%m%d")
    return str(value)


def read(path, kind=None):
    # A Clipper table's version byte is dBASE III's, so its kind has to be named.
    table = dbf.Table(path, dbf_type=kind)
    table.open(dbf.READ_ONLY)
    fields = []
    for name in table.field_names:
        info = table.field_info(name)
        fields.append({"name": name.upper(), "type": chr(info[0]), "width": info[1], "decimals": info[2]})
    records = []
    for record in table:
        records.append({"deleted": dbf.is_deleted(record), "raw": bytes(record._data).hex(),
                        "values": [plain(record[name]) for name in table.field_names]})
    table.close()
    return {"fields": fields, "records": records}


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(json.load(sys.stdin))
    else:
        json.dump(read(*sys.argv[2:]), sys.stdout)

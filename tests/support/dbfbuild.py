"""Builds dBASE table bytes for the examples and the tests.

A table is described by its fields (name, type, width, decimals) and its
records (flag byte plus field texts); everything else can be overridden to
make the awkward files the converters must handle.
"""

import struct

TERMINATOR = 0x0D
END_MARK = 0x1A
HEADER_RESERVED_OFFSET = 12  # 20 bytes up to the descriptors, zero unless set below
PRODUCTION_INDEX_OFFSET = 28  # 1 when NAME.mdx is the table's production index, as dBASE IV marks it


def descriptor(name, ftype, width, decimals=0, position=0, name_bytes=None):
    """One 32-byte field descriptor; bytes 12-15 hold the record position, as FoxPro writes it."""
    raw = name_bytes if name_bytes is not None else name.encode("latin-1")
    raw = raw[:11].ljust(11, b"\x00")
    ftype_byte = ftype.encode("latin-1") if isinstance(ftype, str) else bytes([ftype])
    return raw + ftype_byte + struct.pack("<I", position) + bytes([width, decimals]) + bytes(14)


def header(version=0x03, date=(90, 5, 1), records=0, header_length=None, record_length=0, field_count=0,
           production_index=False):
    """The 32-byte table header."""
    if header_length is None:
        header_length = 32 + 32 * field_count + 1
    reserved = bytearray(20)
    reserved[PRODUCTION_INDEX_OFFSET - HEADER_RESERVED_OFFSET] = 1 if production_index else 0
    return (bytes([version]) + bytes(date) + struct.pack("<IHH", records, header_length, record_length)
            + bytes(reserved))


def table(fields, records, version=0x03, end_mark=True, extra_after_terminator=b"", header_length=None,
          positions=False, production_index=False, record_length=None):
    """Table bytes: `fields` as (name, type, width, decimals); `records` as (flag, [field texts]).

    The record length is 1 plus the width bytes unless given: a character field wider than
    255 bytes, stored as Clipper stores it (its width's high byte as the decimals), gives its own.
    """
    descriptors = b""
    position = 1
    for name, ftype, width, decimals in fields:
        descriptors += descriptor(name, ftype, width, decimals, position if positions else 0)
        position += width
    if record_length is None:
        record_length = 1 + sum(f[2] for f in fields)
    if header_length is None:
        header_length = 32 + len(descriptors) + 1 + len(extra_after_terminator)
    out = header(version, records=len(records), header_length=header_length,
                 record_length=record_length, field_count=len(fields), production_index=production_index)
    out += descriptors + bytes([TERMINATOR]) + extra_after_terminator
    for flag, values in records:
        out += flag.encode("latin-1")
        for (name, ftype, width, decimals), value in zip(fields, values):
            data = value if isinstance(value, bytes) else value.encode("latin-1")
            assert len(data) == width or (ftype == "C" and len(data) == width + 256 * decimals), (name, value)
            out += data
    if end_mark:
        out += bytes([END_MARK])
    return out

"""A test-side reader and writer of dBASE IV multiple-index (.mdx) tag
definitions, written from the file layout and not from tagprg's code, and a
parser of the lines of the NAME.idx that tagprg writes.

The layout, as dBASE IV stores it:

- file header (block 0): byte 26 the length of a tag table entry (32), bytes
  28-29 the number of tags in use;
- tag table from byte 544: per tag the page number of its header (4 bytes),
  the tag name (11 bytes, ended or filled with 0x00), the key format, three
  thread bytes, a reserved byte and the key type letter;
- tag header at page number x 512: byte 8 the key format (0x10, plus 0x08
  for DESCENDING and 0x40 for UNIQUE), byte 9 the key type, bytes 12-13 the
  key length, byte 23 the unique flag (0x40), the key expression from byte 24
  (ended with 0x00), and the FOR expression from byte 762 (ended with 0x00).
"""

import re
import struct
from dataclasses import dataclass

TAG_TABLE = 544
PAGE = 512
KEY_AT = 24
KEY_ROOM = 220
FOR_AT = 762
HEADER_SIZE = 1024
DESCENDING = 0x08
UNIQUE = 0x40
FIELDS_KEY = 0x10


@dataclass
class Tag:
    name: bytes
    key: bytes
    condition: bytes = b""
    descending: bool = False
    unique: bool = False


def _cstring(data, start, room):
    """Bytes from `start` up to the first 0x00, at most `room` of them."""
    chunk = data[start:start + room]
    end = chunk.find(b"\x00")
    return chunk if end < 0 else chunk[:end]


def read_tags(data):
    """The tags of an index, in tag table order."""
    entry_size = data[26] or 32
    count = struct.unpack_from("<H", data, 28)[0]
    tags = []
    for e in range(count):
        entry = TAG_TABLE + entry_size * e
        page = struct.unpack_from("<I", data, entry)[0]
        name = _cstring(data, entry + 4, 11)
        head = data[page * PAGE:page * PAGE + HEADER_SIZE].ljust(HEADER_SIZE, b"\x00")
        key_format = head[8]
        tags.append(Tag(name=name, key=_cstring(head, KEY_AT, KEY_ROOM),
                        condition=_cstring(head, FOR_AT, HEADER_SIZE - FOR_AT),
                        descending=bool(key_format & DESCENDING), unique=bool(key_format & UNIQUE)))
    return tags


def unique_bytes_agree(data):
    """For each tag: whether header byte 23 tells the same as the UNIQUE bit of byte 8."""
    count = struct.unpack_from("<H", data, 28)[0]
    agree = []
    for e in range(count):
        page = struct.unpack_from("<I", data, TAG_TABLE + 32 * e)[0]
        head = data[page * PAGE:page * PAGE + 24].ljust(24, b"\x00")
        agree.append(bool(head[23] & UNIQUE) == bool(head[8] & UNIQUE))
    return agree


def write_index(tags, key_type=b"C"):
    """A whole .mdx with the tag definitions of `tags`, laid out as dBASE IV does: every tag header
    two pages long, the first after the tag table; no key pages."""
    first = max(4, -(-(TAG_TABLE + 32 * len(tags)) // PAGE))
    pages = [first + 2 * e for e in range(len(tags))]
    out = bytearray(max([(first * PAGE)] + [p * PAGE + HEADER_SIZE for p in pages]))
    out[0] = 0x02
    out[1:4] = bytes([94, 1, 1])
    out[4:20] = b"TABLE".ljust(16, b"\x00")
    struct.pack_into("<HH", out, 20, 2, 1024)
    out[24], out[25], out[26] = 1, 48, 32
    struct.pack_into("<H", out, 28, len(tags))
    for e, (tag, page) in enumerate(zip(tags, pages)):
        assert len(tag.name) <= 10 and len(tag.key) <= KEY_ROOM and len(tag.condition) < HEADER_SIZE - FOR_AT
        entry = TAG_TABLE + 32 * e
        struct.pack_into("<I", out, entry, page)
        out[entry + 4:entry + 4 + len(tag.name)] = tag.name
        out[entry + 15] = FIELDS_KEY
        out[entry + 20] = key_type[0]
        head = page * PAGE
        key_format = FIELDS_KEY | (DESCENDING if tag.descending else 0) | (UNIQUE if tag.unique else 0)
        struct.pack_into("<II", out, head, page + 1, 2)
        out[head + 8], out[head + 9] = key_format, key_type[0]
        struct.pack_into("<HHHH", out, head + 12, 10, 42, 0, 16)
        out[head + 23] = UNIQUE if tag.unique else 0
        out[head + KEY_AT:head + KEY_AT + len(tag.key)] = tag.key
        out[head + FOR_AT:head + FOR_AT + len(tag.condition)] = tag.condition
    return bytes(out)


INDEX_LINE = re.compile(rb"\Aindex on (?P<key>.+?) tag (?P<name>\S+)(?: for (?P<condition>.+?))?"
                        rb"(?P<descending> descending)?(?P<unique> unique)?\Z")


class ScriptShapeError(Exception):
    pass


def parse_index_script(text):
    """Tags and del_tags names read back from a whole NAME.idx (CR LF lines)."""
    if not text.endswith(b"\r\n"):
        raise ScriptShapeError("no CR LF at the end")
    lines = text[:-2].split(b"\r\n")
    try:
        at = lines.index(b"reindex")
    except ValueError:
        raise ScriptShapeError("no reindex line") from None
    tags = []
    for line in lines[:at]:
        match = INDEX_LINE.match(line)
        if match is None:
            raise ScriptShapeError(f"not an index line: {line!r}")
        tags.append(Tag(name=match.group("name"), key=match.group("key"),
                        condition=match.group("condition") or b"",
                        descending=bool(match.group("descending")), unique=bool(match.group("unique"))))
    rest = lines[at + 1:]
    if rest[:2] != [b"", b"Procedure del_tags"] or rest[-1] != b"return":
        raise ScriptShapeError(f"unexpected closing lines {rest!r}")
    middle = rest[2:-1]
    if not middle:
        deleted = []
    elif len(middle) == 1 and middle[0].startswith(b"delete tag "):
        deleted = middle[0][len(b"delete tag "):].split(b",")
    else:
        raise ScriptShapeError(f"unexpected del_tags body {middle!r}")
    return tags, deleted

"""Builds dBASE IV multiple-index (.mdx) bytes for the examples and the tests.

Only what tagprg reads is laid out: the tag count, the tag table and, for
each tag, a 1024-byte header with its key format, key and FOR expression.
Every other byte is zero; no index pages are written.
"""

import struct
from dataclasses import dataclass

TAG_COUNT_OFFSET = 28
TAG_TABLE_OFFSET = 544
TAG_ENTRY_SIZE = 32
TAG_NAME_OFFSET = 4
PAGE_SIZE = 512
BLOCK_SIZE = 256
HEADER_SIZE = 1024  # four blocks
KEY_FORMAT_OFFSET = 8
KEY_OFFSET = 24
FOR_OFFSET = 762  # six bytes, then on from 768

PLAIN = 0x10
DESCENDING = 0x08
UNIQUE = 0x40


@dataclass
class Tag:
    """One tag; texts are str (Latin-1) or bytes, written as they are and ended with a zero byte."""
    name: object
    key: object
    condition: object = b""
    descending: bool = False
    unique: bool = False
    page: int = None  # where its header lies; by default the tags follow the table, two pages each


def _raw(text):
    return text if isinstance(text, bytes) else text.encode("latin-1")


def first_free_page(tag_count):
    """The first page after the tag table, and never before page 4, as dBASE lays it out."""
    table_end = TAG_TABLE_OFFSET + TAG_ENTRY_SIZE * tag_count
    return max(4, -(-table_end // PAGE_SIZE))


def index(tags, count=None):
    """Index bytes for `tags` in table order; `count` sets another count byte than len(tags)."""
    first = first_free_page(len(tags))
    pages = [t.page if t.page is not None else first + 2 * e for e, t in enumerate(tags)]
    size = max([TAG_TABLE_OFFSET + TAG_ENTRY_SIZE * len(tags)] + [p * PAGE_SIZE + HEADER_SIZE for p in pages])
    out = bytearray(size)
    out[TAG_COUNT_OFFSET] = len(tags) if count is None else count
    for e, (t, page) in enumerate(zip(tags, pages)):
        entry = TAG_TABLE_OFFSET + TAG_ENTRY_SIZE * e
        name = _raw(t.name) + b"\x00"
        assert len(name) <= TAG_ENTRY_SIZE - TAG_NAME_OFFSET, t.name
        out[entry:entry + TAG_NAME_OFFSET] = struct.pack("<I", page)
        out[entry + TAG_NAME_OFFSET:entry + TAG_NAME_OFFSET + len(name)] = name
        header = page * PAGE_SIZE
        key = _raw(t.key) + b"\x00"
        condition = _raw(t.condition) + b"\x00"
        assert len(key) <= BLOCK_SIZE - KEY_OFFSET and len(condition) <= HEADER_SIZE - FOR_OFFSET, t
        out[header + KEY_FORMAT_OFFSET] = PLAIN | (DESCENDING if t.descending else 0) | (UNIQUE if t.unique else 0)
        out[header + KEY_OFFSET:header + KEY_OFFSET + len(key)] = key
        out[header + FOR_OFFSET:header + FOR_OFFSET + len(condition)] = condition
    return bytes(out)

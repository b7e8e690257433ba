"""Builds dBASE IV memo-file (.dbt) bytes for the examples and the tests.

Block 0 is the header; each memo text starts a block of its own, from block
1 on, and fills whole blocks. A record's memo field holds the number of its
text's first block, right-aligned in ten characters.
"""

import struct

BLOCK_SIZE = 512
NEXT_FREE_BLOCK_OFFSET = 0  # 4 bytes, little-endian: the block the next memo text would take
TABLE_NAME_OFFSET = 8  # the table's name without extension, up to 8 bytes, zero-filled
TABLE_NAME_SIZE = 8
BLOCK_LENGTH_OFFSET = 20  # 2 bytes, little-endian
MEMO_MARK = b"\xff\xff\x08\x00"  # opens every memo text of a dBASE IV memo file
MEMO_HEAD_SIZE = 8  # the mark, then the text's length, which counts these 8 bytes too
REFERENCE_WIDTH = 10


def reference(block):
    """The memo field's bytes in a record whose text starts at `block`."""
    return f"{block:>{REFERENCE_WIDTH}}"


def memo_file(table_name, texts):
    """Memo-file bytes holding `texts` (str in Latin-1, or bytes) in order; the first starts at block 1.

    Returns the bytes and the first block of each text."""
    blocks, starts = b"", []
    for text in texts:
        data = text if isinstance(text, bytes) else text.encode("latin-1")
        memo = MEMO_MARK + struct.pack("<I", MEMO_HEAD_SIZE + len(data)) + data
        starts.append(1 + len(blocks) // BLOCK_SIZE)
        blocks += memo.ljust(-(-len(memo) // BLOCK_SIZE) * BLOCK_SIZE, b"\x00")
    header = bytearray(BLOCK_SIZE)
    struct.pack_into("<I", header, NEXT_FREE_BLOCK_OFFSET, 1 + len(blocks) // BLOCK_SIZE)
    name = table_name.encode("latin-1")[:TABLE_NAME_SIZE]
    header[TABLE_NAME_OFFSET:TABLE_NAME_OFFSET + len(name)] = name
    struct.pack_into("<H", header, BLOCK_LENGTH_OFFSET, BLOCK_SIZE)
    return bytes(header) + blocks, starts

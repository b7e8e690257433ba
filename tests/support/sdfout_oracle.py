"""sdfout's rules, as the tests hold its export to them: the records it reads,
from the header length (offset 8) at the record length (offset 10), deleted
ones too, up to the end of the file or a record that starts with the end mark,
a last record cut short made whole with end marks; and the line it writes for
each: the record less its deletion flag, then CR LF.
"""

import struct

HEADER_LENGTH_OFFSET = 8  # then the record length, each 2 bytes
END_MARK = 0x1A


def records(data):
    """The records of the table `data` that sdfout exports, each with its deletion flag."""
    header_length, record_length = struct.unpack_from("<HH", data, HEADER_LENGTH_OFFSET)
    found, at = [], header_length
    while at < len(data) and data[at] != END_MARK:
        found.append(data[at:at + record_length].ljust(record_length, bytes([END_MARK])))
        at += record_length
    return found


def sdf(data):
    """The text sdfout writes for the table `data`."""
    return b"".join(record[1:] + b"\r\n" for record in records(data))

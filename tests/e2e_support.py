"""Shared support for the end-to-end tests: fldprg's and tagprg's rules as
the tests read them.
"""

import re

from support import programs

def fldprg_typeahead(data):
    """The type-ahead size fldprg's script sets for the table `data`: 2000, or 2 + 21 keys for each
    descriptor its header length (offset 8) leaves room for, at most 32000."""
    fields = 0
    if len(data) >= 32:
        header_length = data[8] | data[9] << 8
        fields = (header_length - 33) // 32 if header_length >= 33 else 0
    keys = 2 + 21 * fields
    return 2000 if keys <= 2000 else min(keys, 32000)


# The types whose width dBASE IV's design screen asks for: how fldprg's comments name each,
# what its width counts, and the widest field dBASE IV takes (the narrowest is 1).
FLDPRG_WIDTH_LIMITS = {"C": ("character", "bytes", 254), "N": ("numeric", "digits", 20),
                       "F": ("float", "digits", 20)}
# The most decimals dBASE IV takes in a numeric field; they must also be fewer than its width.
FLDPRG_MOST_DECIMALS = 18


def dbf_descriptors(data):
    """A table's field descriptors as the programs walk them: the 32-byte blocks from offset 32 up to one
    that begins with 0x0D or the end of the file, where a block cut short is none."""
    blocks = []
    for at in range(32, len(data) - 31, 32):
        if data[at] == 0x0D:
            break
        blocks.append(data[at:at + 32])
    return blocks


def dbf_reads_wide(data):
    """Whether a table's character fields are read wide, each at its width byte plus 256 times its decimal
    byte: only where that differs from the width bytes alone and the record length (offset 10, with the
    deletion flag) bears it out."""
    narrow = wide = 0
    for d in dbf_descriptors(data):
        width, decimals = d[16], d[17]
        narrow += width
        wide += width + (256 * decimals if d[11] == ord("C") else 0)
    return wide != narrow and wide + 1 == (data[10] | data[11] << 8)


def shown_in_a_line(text):
    """`text` (str or bytes) as a console line or a script's comment shows it: each control byte and DEL as ?."""
    if isinstance(text, bytes):
        return shown_in_a_line(text.decode("latin-1")).encode("latin-1")
    return "".join("?" if ord(c) < 0x20 or c == "\x7f" else c for c in text)


def left_out_line(comments, parts, what, base, extension):
    """The console line after the completion line when `comments` of the `parts` `what` (fields, tags) of
    an input were written as comments; `base` and `extension` as the completion line has them."""
    verb = "is" if comments == 1 else "are"
    return f"{comments} of {parts} {what} {verb} left out: see the comments in {base}{extension}"


def fldprg_report(base, data, script):
    """The console lines after the banner of a completed fldprg run for `base` on the table `data` (bytes),
    which wrote `script`: the completion line, and the word on the fields its comments stand for, or on
    the table name that it could not type."""
    lines = [programs.FLDPRG.completion(base)]
    if script.startswith(b"* the table name "):
        return lines + [f"The table name cannot be typed in dBASE IV: see {base}.DBS"]
    comments = sum(line.startswith(b"* field ") for line in script.split(b"\r\n"))
    return lines + ([left_out_line(comments, len(dbf_descriptors(data)), "fields", base, ".DBS")] if comments else [])


def tagprg_report(base, script):
    """The console lines after the banner of a completed tagprg run for `base` that wrote `script`: the
    completion line, and the word on the tags that its comments stand for, each tag having one line."""
    lines = script.split(b"\r\n")
    comments = sum(line.startswith(b"* tag ") for line in lines)
    tags = comments + sum(line.startswith(b"index on ") for line in lines)
    report = [programs.TAGPRG.completion(base)]
    return report + ([left_out_line(comments, tags, "tags", base, ".idx")] if comments else [])


def fldprg_untypeable_name_script(name):
    """The whole .dbs that fldprg writes for a table whose base name `name` (bytes) dBASE IV cannot type."""
    return b"* the table name " + shown_in_a_line(name) + b" cannot be typed in dBASE IV: rename the table\r\n"


def fldprg_comment_head(name, place=None):
    """The start of a comment of fldprg's on a field: its name, or for a field without one its `place`
    among the descriptors, from 1."""
    return b"* field " + (name or b"number %d" % place if place else name) + b" skipped: "


def fldprg_skip_comment(name, type_byte, width, decimals, wide=False, place=None):
    """The comment that fldprg writes in place of a field's keystrokes for the field itself (its type, its
    width or its decimals), or None when it types the field. `width` and `decimals` are the descriptor's
    bytes; in a table read `wide` (dbf_reads_wide), a character field's decimal byte is the high byte of its
    width. A field without a name is named by its `place`."""
    head = fldprg_comment_head(name, place)
    letter = chr(type_byte)
    if letter not in "CNFDLM":
        return head + b"type 0x%02X is not C, N, F, D, L or M" % type_byte
    if letter not in FLDPRG_WIDTH_LIMITS:
        return None
    kind, unit, widest = FLDPRG_WIDTH_LIMITS[letter]
    if letter == "C" and wide:
        width += 256 * decimals
    field = b"a %s field of %d %s" % (kind.encode(), width, unit.encode())
    if width == 0:
        return head + field + b" is narrower than dBASE IV allows"
    if width > widest:
        return head + field + b" is wider than dBASE IV allows"
    if letter == "N" and (decimals > FLDPRG_MOST_DECIMALS or 0 < width <= decimals):
        return head + field + b" cannot hold %d decimals in dBASE IV" % decimals
    return None


def fldprg_name_comment(name, place, typed):
    """The comment that fldprg writes for a field its type and width leave typeable, when the design screen
    would refuse its name: an empty one, or one of the names `typed` before it (upper case); else None,
    and the name joins `typed`."""
    if not name:
        return fldprg_comment_head(name, place) + b"it has no name"
    if name.upper() in typed:
        return fldprg_comment_head(name) + b"an earlier field has the same name"
    typed.add(name.upper())
    return None


def fldprg_name_expression(name):
    """A field name as fldprg's keyboard line types it: apostrophe strings, with each apostrophe as "'" and
    each ampersand as chr(38), joined by +."""
    pieces = {b"'": b"\"'\"", b"&": b"chr(38)"}
    return b"+".join(pieces.get(p, b"'" + p + b"'") for p in re.split(b"(['&])", name) if p) or b"''"

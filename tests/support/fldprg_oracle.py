"""fldprg's rules, as the tests hold its scripts and its console lines to
them, each written here once: how it walks a table's descriptors and reads its
character widths, dBASE IV's limits on what the design screen takes, the
comments that stand for the fields it cannot type, how a name and a field are
typed, the size of the type-ahead buffer and the keys each field queues, and
the lines after the banner of a completed run. (design_keys, the model of the
design screen, is a check apart from these rules.)

The same rules are checked outside tests/ too, written apart on purpose: the
GoogleTest cases of fldprg/structure_script_test.cc hold the program's own
functions to them, and the fuzz target fuzz/fldprg_fuzz.cc checks them on
every table it makes.
"""

import re

from support import programs

# The types the design screen has; a field of another type gets a comment.
DESIGN_TYPES = "CNFDLM"
# The types whose width dBASE IV's design screen asks for: how fldprg's comments name each,
# what its width counts, and the widest field dBASE IV takes (the narrowest is 1).
WIDTH_LIMITS = {"C": ("character", "bytes", 254), "N": ("numeric", "digits", 20), "F": ("float", "digits", 20)}
# The most decimals dBASE IV takes in a numeric field; they must also be fewer than its width.
MOST_DECIMALS = 18
# The types whose decimal count the design screen asks for, and those whose index column it asks for.
TYPES_WITH_DECIMALS = "N"
TYPES_WITH_INDEX = "CNFD"

# The type-ahead buffer: the size every script sets at the least, and at the most (dBASE IV's own
# limit); the keys a field can queue at the most, and those of the closing line (Ctrl+W and n).
SMALLEST_TYPEAHEAD = 2000
LARGEST_TYPEAHEAD = 32000
MOST_KEYS_PER_FIELD = 21
CLOSING_KEYS = 2
TYPEAHEAD_FULL = b"the type-ahead buffer is full"


def descriptors(data):
    """A table's field descriptors as the programs walk them: the 32-byte blocks from offset 32 up to one
    that begins with 0x0D or the end of the file, where a block cut short is none."""
    blocks = []
    for at in range(32, len(data) - 31, 32):
        if data[at] == 0x0D:
            break
        blocks.append(data[at:at + 32])
    return blocks


def reads_wide(data):
    """Whether a table's character fields are read wide, each at its width byte plus 256 times its decimal
    byte: only where that differs from the width bytes alone and the record length (offset 10, with the
    deletion flag) bears it out."""
    narrow = wide = 0
    for d in descriptors(data):
        width, decimals = d[16], d[17]
        narrow += width
        wide += width + (256 * decimals if d[11] == ord("C") else 0)
    return wide != narrow and wide + 1 == (data[10] | data[11] << 8)


def typeahead(data):
    """The type-ahead size fldprg's script sets for the table `data`: SMALLEST_TYPEAHEAD, or room for the
    closing line's keys and the most keys of each descriptor its header length (offset 8) leaves room for,
    at most LARGEST_TYPEAHEAD."""
    fields = 0
    if len(data) >= 32:
        header_length = data[8] | data[9] << 8
        fields = (header_length - 33) // 32 if header_length >= 33 else 0
    keys = CLOSING_KEYS + MOST_KEYS_PER_FIELD * fields
    return SMALLEST_TYPEAHEAD if keys <= SMALLEST_TYPEAHEAD else min(keys, LARGEST_TYPEAHEAD)


def field_name(descriptor):
    """The name fldprg types for a descriptor: every byte above 0x20 of its first ten."""
    return bytes(b for b in descriptor[:10] if b > 0x20)


def comment_head(name, place=None):
    """The start of a comment of fldprg's on a field: its name, or for a field without one its `place`
    among the descriptors, from 1."""
    return b"* field " + (name or b"number %d" % place if place else name) + b" skipped: "


def skip_comment(name, type_byte, width, decimals, wide=False, place=None):
    """The comment that fldprg writes in place of a field's keystrokes for the field itself (its type, its
    width or its decimals), or None when it types the field. `width` and `decimals` are the descriptor's
    bytes; in a table read `wide` (reads_wide), a character field's decimal byte is the high byte of its
    width. A field without a name is named by its `place`."""
    head = comment_head(name, place)
    letter = chr(type_byte)
    if letter not in DESIGN_TYPES:
        return head + b"type 0x%02X is not C, N, F, D, L or M" % type_byte
    if letter not in WIDTH_LIMITS:
        return None
    kind, unit, widest = WIDTH_LIMITS[letter]
    if letter == "C" and wide:
        width += 256 * decimals
    field = b"a %s field of %d %s" % (kind.encode(), width, unit.encode())
    if width == 0:
        return head + field + b" is narrower than dBASE IV allows"
    if width > widest:
        return head + field + b" is wider than dBASE IV allows"
    if letter in TYPES_WITH_DECIMALS and (decimals > MOST_DECIMALS or 0 < width <= decimals):
        return head + field + b" cannot hold %d decimals in dBASE IV" % decimals
    return None


def name_comment(name, place, typed):
    """The comment that fldprg writes for a field its type and width leave typeable, when the design screen
    would refuse its name: an empty one, or one of the names `typed` before it (upper case); else None,
    and the name joins `typed`."""
    if not name:
        return comment_head(name, place) + b"it has no name"
    if name.upper() in typed:
        return comment_head(name) + b"an earlier field has the same name"
    typed.add(name.upper())
    return None


def name_expression(name):
    """A field name as fldprg's keyboard line types it: apostrophe strings, with each apostrophe as "'" and
    each ampersand as chr(38), joined by +."""
    pieces = {b"'": b"\"'\"", b"&": b"chr(38)"}
    return b"+".join(pieces.get(p, b"'" + p + b"'") for p in re.split(b"(['&])", name) if p) or b"''"


def keyboard_line(expression, letter, width, decimals):
    """The line that types a field: its name's `expression`, Enter (m), its type's letter and what the
    design screen asks for that type: the width, the decimals, the index column's n."""
    columns = b""
    if letter in WIDTH_LIMITS:
        columns += b"%d'+m+'" % width
    if letter in TYPES_WITH_DECIMALS:
        columns += b"%d'+m+'" % decimals
    if letter in TYPES_WITH_INDEX:
        columns += b"n"
    return b"keyboard " + expression + b"+m+'" + letter.encode() + columns + b"'"


def keys_of_line(name, letter, width, decimals):
    """The keys a field's keyboard line queues: each name byte, Enter, the letter, and the type's columns,
    each number's digits with Enter after them."""
    keys = len(name) + 2
    if letter in WIDTH_LIMITS:
        keys += len(b"%d" % width) + 1
    if letter in TYPES_WITH_DECIMALS:
        keys += len(b"%d" % decimals) + 1
    return keys + (letter in TYPES_WITH_INDEX)


def field_lines(data):
    """The line fldprg writes for each descriptor of the table `data`: its keyboard line, or the comment that
    stands for it; from the first field that the type-ahead buffer has no room for on, every field's
    comment says the buffer is full."""
    lines, typed, queued, room = [], set(), 0, typeahead(data)
    wide = reads_wide(data)
    full = False
    for place, d in enumerate(descriptors(data), 1):
        name = field_name(d)
        if full:
            lines.append(comment_head(name, place) + TYPEAHEAD_FULL)
            continue
        comment = skip_comment(name, d[11], d[16], d[17], wide, place) or name_comment(name, place, typed)
        if comment is not None:
            lines.append(comment)
            continue
        letter, width, decimals = chr(d[11]), d[16], d[17]
        keys = keys_of_line(name, letter, width, decimals)
        if queued + keys + CLOSING_KEYS > room:
            full = True
            lines.append(comment_head(name, place) + TYPEAHEAD_FULL)
            continue
        queued += keys
        lines.append(keyboard_line(name_expression(name), letter, width, decimals))
    return lines


def untypeable_name_script(name):
    """The whole .dbs that fldprg writes for a table whose base name `name` (bytes) dBASE IV cannot type."""
    return b"* the table name " + programs.shown_in_a_line(name) + b" cannot be typed in dBASE IV: rename the table\r\n"


def report(base, data, script):
    """The console lines after the banner of a completed fldprg run for `base` on the table `data` (bytes),
    which wrote `script`: the completion line, and the word on the fields its comments stand for, or on
    the table name that it could not type."""
    lines = [programs.FLDPRG.completion(base)]
    if script.startswith(b"* the table name "):
        return lines + [f"The table name cannot be typed in dBASE IV: see {base}.DBS"]
    comments = sum(line.startswith(b"* field ") for line in script.split(b"\r\n"))
    return lines + ([programs.left_out_line(comments, len(descriptors(data)), "fields", base, ".DBS")]
                    if comments else [])

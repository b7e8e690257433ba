"""A small interpreter of the dBASE programs that fldprg and tagprg write,
written from dBASE IV's table-design screen and its command lines, not from
the programs' code.

Both are read as dBASE reads a program: CR LF lines, of which one whose last
byte but blanks and tabs is `;` goes on in the next one (the `;` dropped), and
a line that starts with `*` is a comment. Before a command line runs, `&&`
ends it (what follows is a comment), and `&name`, with an optional period
after it, is replaced by the text of the variable of that name wherever it
stands, inside quoted strings too: dBASE's macro substitution. `!` and `run`
hand the rest of the line to DOS as a command.

run_script runs a .dbs: assignments, `keyboard` (which queues the keystrokes
of a string expression), `set typeahead to N` and `create NAME`, whose NAME
must be one file name, with no blank and no quote in it; a NAME in parentheses
is an expression, and the table created is the one its value names. The
type-ahead buffer holds N keystrokes (20 until a script
sets it); `keyboard` drops, without a word, every keystroke beyond that size.
At `create` the queued keystrokes are fed to a model of the design screen,
which takes for each field:

- the name, then Enter;
- the type letter;
- for C, N and F the width, then Enter;
- for N the decimal count, then Enter;
- for C, N, F and D the answer of the index column (n).

The design screen refuses what dBASE IV does not take: an empty name, a name
that an earlier field has (names are compared in upper case), a character
width outside 1 to 254, a numeric or float width outside 1 to 20, and a
numeric decimal count above 18 or not below a width (unless 0). It keeps the
cursor in that column, so the keystrokes that follow are taken for it, as
dBASE would take them: out of step from there on.

Ctrl+W (23) saves the design, and the n after it declines to input records.
The result is the structure the design screen would build; anything out of
step raises ScriptError. Keystrokes that run out before Ctrl+W leave the
design screen waiting, unsaved, with the fields typed so far; run_script
raises ScriptError for that, for any dropped keystroke and for a DOS command,
unless asked to give the run as it is (strict=False). A script of comments
alone runs nothing and creates nothing.

run_index_script runs a .idx: `index on KEY tag NAME [for CONDITION]
[descending] [unique]`, `reindex`, and the procedure `del_tags` with its
`delete tag` line and `return`; it gives the tags the lines build and the
names the procedure deletes.
"""

import re
from dataclasses import dataclass, field

from support.mdx_layout import Tag

ENTER = 13
CTRL_W = 23
TYPES_WITH_WIDTH = b"CNF"
TYPES_WITH_DECIMALS = b"N"
TYPES_WITH_INDEX = b"CNFD"
DESIGN_TYPES = b"CNFDLM"
# Widths the design screen sets by itself.
FIXED_WIDTHS = {ord("D"): 8, ord("L"): 1, ord("M"): 10}
# The widest field of each type with a width column that dBASE IV takes; the narrowest is 1.
WIDEST = {ord("C"): 254, ord("N"): 20, ord("F"): 20}
MOST_DECIMALS = 18
MACRO = re.compile(rb"&([A-Za-z_][A-Za-z0-9_]*)\.?")


class ScriptError(Exception):
    pass


@dataclass
class Field:
    name: bytes
    type: str
    width: int
    decimals: int  # 0 where the screen asks for none
    indexed: bool = False


@dataclass
class Run:
    fields: list = field(default_factory=list)
    created: bytes = None  # None when the script never runs create
    dos_commands: list = field(default_factory=list)  # what ! and run hand to DOS
    comments: list = field(default_factory=list)  # lines starting with *
    queued: int = 0  # keystrokes waiting when `create` ran
    keys: bytes = b""  # those keystrokes, in order
    typeahead: int = None  # the type-ahead size in force when `create` ran
    dropped: int = 0  # keystrokes the type-ahead buffer had no room for
    saved: bool = False  # the design screen met Ctrl+W, then n, and is done


def _string_terms(text):
    """Splits a string expression at the + signs that lie outside quotes."""
    terms, at, start, quote = [], 0, 0, None
    closing = {ord("'"): ord("'"), ord('"'): ord('"'), ord("["): ord("]")}
    while at < len(text):
        c = text[at]
        if quote is not None:
            if c == quote:
                quote = None
        elif c in closing:
            quote = closing[c]
        elif c == ord("+"):
            terms.append(text[start:at])
            start = at + 1
        at += 1
    if quote is not None:
        raise ScriptError(f"unclosed string in {text!r}")
    terms.append(text[start:])
    return terms


def evaluate(expression, variables):
    """The bytes of a dBASE character expression of literals, chr(N) and variables joined by +."""
    out = b""
    for term in _string_terms(expression):
        term = term.strip(b" ")
        if len(term) >= 2 and (term[:1], term[-1:]) in ((b"'", b"'"), (b'"', b'"'), (b"[", b"]")):
            out += term[1:-1]
            continue
        match = re.fullmatch(rb"chr\((\d+)\)", term, re.IGNORECASE)
        if match:
            code = int(match.group(1))
            if code > 255:
                raise ScriptError(f"chr({code})")
            out += bytes([code])
            continue
        name = term.lower()
        if name in variables:
            out += variables[name]
            continue
        raise ScriptError(f"cannot evaluate {term!r}")
    return out


class _RanOut(ScriptError):
    pass


class _Keys:
    def __init__(self, keys):
        self.keys, self.at = keys, 0

    def next(self, what):
        if self.at >= len(self.keys):
            raise _RanOut(f"the keystrokes ran out before {what}")
        key = self.keys[self.at]
        self.at += 1
        return key

    def until_enter(self, what):
        out = bytearray()
        while True:
            key = self.next(what)
            if key == ENTER:
                return bytes(out)
            out.append(key)

    def number(self, what):
        digits = self.until_enter(what)
        if not digits.isdigit():
            raise ScriptError(f"{what} {digits!r} is not a number")
        return int(digits)

    def left(self):
        return self.keys[self.at:]


def design_screen(keys):
    """The fields that the design screen builds from `keys`, and whether Ctrl+W and n ended it;
    when the keys run out first, the fields typed in whole so far, and False."""
    screen, fields = _Keys(keys), []
    names = set()
    while True:
        if screen.at < len(keys) and keys[screen.at] == CTRL_W:
            screen.next("Ctrl+W")
            if screen.at == len(keys):
                return fields, False  # dBASE waits for the answer to 'input records now?'
            if screen.next("the answer to 'input records now?'") != ord("n"):
                raise ScriptError("records would be input now")
            if screen.left():
                raise ScriptError(f"keystrokes left after the design was saved: {screen.left()!r}")
            return fields, True
        try:
            fields.append(_design_field(screen, names))
        except _RanOut:
            return fields, False
        names.add(fields[-1].name.upper())


def _taken(screen, what, accepts):
    """A number column: an entry the design screen refuses leaves the cursor there for the next one."""
    while True:
        value = screen.number(what)
        if accepts(value):
            return value


def _design_field(screen, names):
    """One field's row of the design screen, from its name to its index answer; `names` are the earlier
    fields' names, in upper case."""
    name = screen.until_enter("the end of a field name")
    while not name or name.upper() in names:
        name = screen.until_enter("the end of a field name")
    letter = screen.next("a type letter")
    if letter not in DESIGN_TYPES:
        raise ScriptError(f"type key {bytes([letter])!r} after field {name!r}")
    if letter in TYPES_WITH_WIDTH:
        width = _taken(screen, "width", lambda w: 1 <= w <= WIDEST[letter])
    else:
        width = FIXED_WIDTHS[letter]
    decimals = 0
    if letter in TYPES_WITH_DECIMALS:
        decimals = _taken(screen, "decimals", lambda d: d <= MOST_DECIMALS and (d == 0 or d < width))
    indexed = False
    if letter in TYPES_WITH_INDEX:
        answer = screen.next("the index answer")
        if answer not in b"yn":
            raise ScriptError(f"index answer {bytes([answer])!r} for field {name!r}")
        indexed = answer == ord("y")
    return Field(name, chr(letter), width, decimals, indexed)


def substitute_macros(line, variables):
    """The command line as dBASE runs it: cut at `&&`, and each `&name.` of a variable replaced by its text."""
    line = line.split(b"&&", 1)[0]
    return MACRO.sub(lambda m: variables.get(m.group(1).lower(), m.group(0)), line)


def command_lines(text):
    """The lines of a whole program as dBASE reads them: CR LF lines, with nothing after the last line end,
    and each line whose last byte but blanks and tabs is ; joined with the next one, without the ;."""
    if not text.endswith(b"\r\n"):
        raise ScriptError("the script does not end with CR LF")
    lines = text[:-2].split(b"\r\n")
    if any(b"\r" in line or b"\n" in line or b"\x1a" in line for line in lines):
        raise ScriptError("a bare CR, LF or 0x1A inside a line")
    joined, continued = [], None
    for line in lines:
        line = line if continued is None else continued + line
        continued = None
        stripped = line.rstrip(b" \t")
        if stripped.endswith(b";"):
            continued = stripped[:-1]
            continue
        joined.append(line)
    if continued is not None:
        joined.append(continued)  # the last line goes on into nothing
    return joined


def _dos_command(lower, command):
    """The DOS command that a ! or run line passes on, or None."""
    if lower.startswith(b"!"):
        return command[1:].strip(b" ")
    if lower.startswith(b"run "):
        return command[4:].strip(b" ")
    return None


def _commands(text, variables, result):
    """Each command line of a whole program as it runs, with its lower-case form; the comments go to
    `result.comments`, and empty lines are passed over."""
    for line in command_lines(text):
        command = line.strip(b" ")
        if command.startswith(b"*"):
            result.comments.append(command)
            continue
        command = substitute_macros(command, variables).strip(b" ")
        if command:
            yield line, command, command.lower()


def run_script(text, strict=True, variables=None):
    """Runs a whole .dbs; it must be CR LF lines with nothing after the last line end. With `strict`,
    a keystroke dropped by the type-ahead buffer, a design that is never saved or a DOS command raises
    ScriptError. `variables` are those the session holds before the script runs."""
    queue, typeahead, result = bytearray(), 20, Run()
    variables = dict(variables or {})
    ran_a_command = False
    for line, command, lower in _commands(text, variables, result):
        ran_a_command = True
        if (dos_command := _dos_command(lower, command)) is not None:
            result.dos_commands.append(dos_command)
        elif lower in (b"close all", b"clear all", b"set safety on", b"set dbtrap off"):
            pass
        elif re.fullmatch(rb"set typeahead to \d+", lower):
            typeahead = int(lower.split()[-1])
        elif lower.startswith(b"keyboard "):
            keys = evaluate(command[len(b"keyboard "):], variables)
            room = max(typeahead - len(queue), 0)
            queue += keys[:room]
            result.dropped += len(keys[room:])
        elif re.fullmatch(rb"[a-z_][a-z0-9_]*\s*=.*", lower, re.DOTALL):
            name, expression = command.split(b"=", 1)
            variables[name.strip().lower()] = evaluate(expression, variables)
        elif lower.startswith(b"create "):
            if result.created is not None:
                raise ScriptError("a second create")
            result.created = command[len(b"create "):].strip(b" ")
            if result.created.startswith(b"(") and result.created.endswith(b")"):
                # dBASE's indirect file name: the table is the one the expression's value names.
                result.created = evaluate(result.created[1:-1], variables)
            elif re.search(rb"[ \t'\"\[\]()]", result.created):
                raise ScriptError(f"create takes one file name, not {result.created!r}")
            result.queued, result.typeahead, result.keys = len(queue), typeahead, bytes(queue)
            result.fields, result.saved = design_screen(bytes(queue))
            queue = bytearray()
        else:
            raise ScriptError(f"unknown command {line!r}")
    if strict and result.dos_commands:
        raise ScriptError(f"the script runs DOS commands: {result.dos_commands!r}")
    if result.created is None:
        if not ran_a_command:
            return result  # comments alone: nothing is run
        raise ScriptError("the script never runs create")
    if queue:
        raise ScriptError("keystrokes queued after create")
    if strict and result.dropped:
        raise ScriptError(f"{result.dropped} keystrokes beyond the type-ahead size of {result.typeahead} dropped")
    if strict and not result.saved:
        raise ScriptError("the design screen was left waiting, unsaved")
    return result


@dataclass
class IndexRun:
    tags: list = field(default_factory=list)  # mdx_layout.Tag, as the index lines build them
    deleted: list = field(default_factory=list)  # the names del_tags deletes
    reindexed: bool = False
    comments: list = field(default_factory=list)
    dos_commands: list = field(default_factory=list)


INDEX_LINE = re.compile(rb"index on (?P<key>.+?) tag (?P<name>[^ ]+)(?: for (?P<condition>.+?))?"
                        rb"(?P<descending> descending)?(?P<unique> unique)?", re.IGNORECASE | re.DOTALL)


def run_index_script(text, variables=None):
    """Runs a whole .idx as dBASE reads it, with the session's `variables`; gives its IndexRun. A line dBASE
    would refuse (an index line of another form, an unknown command) raises ScriptError."""
    variables = dict(variables or {})
    result, procedure, returned = IndexRun(), False, False
    for line, command, lower in _commands(text, variables, result):
        if returned:
            raise ScriptError(f"a line after the procedure's return: {line!r}")
        if (dos_command := _dos_command(lower, command)) is not None:
            result.dos_commands.append(dos_command)
        elif procedure and lower.startswith(b"delete tag "):
            result.deleted += command[len(b"delete tag "):].split(b",")
        elif procedure and lower == b"return":
            returned = True
        elif procedure:
            raise ScriptError(f"unknown command in del_tags: {line!r}")
        elif lower.startswith(b"index on "):
            match = INDEX_LINE.fullmatch(command)
            if match is None:
                raise ScriptError(f"not an index line: {command!r}")
            result.tags.append(Tag(match.group("name"), match.group("key"), match.group("condition") or b"",
                                   bool(match.group("descending")), bool(match.group("unique"))))
        elif lower == b"reindex":
            result.reindexed = True
        elif lower == b"procedure del_tags":
            procedure = True
        else:
            raise ScriptError(f"unknown command {line!r}")
    if procedure and not returned:
        raise ScriptError("del_tags never returns")
    return result

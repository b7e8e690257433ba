"""The texts as the tests read them: the README and the pages of docs/, with
the host each is written for; the manual pages as groff formats them and the
example blocks of each, as text and as HTML; the real output of each
program's example that they show; the search for a block of lines inside a
formatted document; the commands of the dBASE guide that load SDF text back;
and the words and the form that each host's reader's text must keep to.
"""

import html.parser
import os
import re
import subprocess
import tempfile

from support import dbfbuild, examples, fldprg_oracle, mdxbuild, places, process, programs

# The tags that dBASE would read otherwise than written: a macro, a comment and a line that goes on.
HOSTILE_TAGS = mdxbuild.index([mdxbuild.Tag("A&&B", "KEY1", "QTY>0", unique=True), mdxbuild.Tag("C;", "KEY2"),
                               mdxbuild.Tag("D&M", "KEY3")])
# A header length of 33 before 200 fields: fldprg sizes the type-ahead buffer for none of them.
LYING_HEADER = dbfbuild.table([(f"FLD{i:03d}", "N", 10, 2) for i in range(200)], [], header_length=33)
# The first of its field lines that says the buffer is full, by fldprg's type-ahead rule.
FIRST_LEFT_FOR_ROOM = next(i for i, line in enumerate(fldprg_oracle.field_lines(LYING_HEADER))
                           if line.endswith(fldprg_oracle.TYPEAHEAD_FULL))
# Lines the documents show for crafted inputs: (program, input extension, input bytes, output extension,
# which lines of the output are shown[, the base name, when it is not t]).
CRAFTED = [
    ("fldprg", ".dbf", dbfbuild.table([("O'BRIEN", "C", 5, 0), ("COUNT", "I", 4, 0)], []), ".dbs", [6, 7]),
    # Clipper's 300 bytes: the record length bears out the wide reading.
    ("fldprg", ".dbf", dbfbuild.table([("WIDE", "C", 44, 1)], [], record_length=301), ".dbs", [6]),
    ("fldprg", ".dbf", dbfbuild.table([("CODE", "C", 0, 0), ("PRICE", "N", 24, 15), ("RATIO", "N", 3, 3),
                                       ("RATE", "F", 21, 0), ("A&M", "C", 10, 0)], []), ".dbs", [6, 7, 8, 9, 10]),
    # The type-ahead buffer full: the first field it has no room for.
    ("fldprg", ".dbf", LYING_HEADER, ".dbs", [6 + FIRST_LEFT_FOR_ROOM]),
    # A decimal byte in a record as long as the width bytes say: CODE is 10 bytes wide.
    ("fldprg", ".dbf", dbfbuild.table([("CODE", "C", 10, 1), ("QTY", "N", 4, 0)], []), ".dbs", [6]),
    ("fldprg", ".dbf", dbfbuild.table([("NAME", "C", 20, 0)], []), ".dbs", [0], "my parts"),
    # Names the design screen takes once, in upper case, and none empty.
    ("fldprg", ".dbf", dbfbuild.table([("ID", "C", 5, 0), ("Id", "N", 4, 0), ("", "L", 1, 0)], []), ".dbs", [7, 8]),
    ("tagprg", ".mdx", HOSTILE_TAGS, ".idx", [0, 1, 2]),
]


# The word after the completion line that the documents show for crafted inputs: (program, input
# extension, input bytes, base name). GDAL's N 24 15 three times, and the tags of CRAFTED.
ROADS = dbfbuild.table([("X", "N", 24, 15), ("Y", "N", 24, 15), ("LENGTH", "N", 24, 15), ("NAME", "C", 40, 0)], [])
CRAFTED_WORDS = [
    ("fldprg", ".dbf", ROADS, "roads"),
    ("fldprg", ".dbf", ROADS, "my parts"),
    ("tagprg", ".mdx", HOSTILE_TAGS, "t"),
]


def example_runs():
    """For each program, its example run by the built program: (program, console lines, output lines)."""
    runs = []
    for program_name, input_file, base, output in examples.EXAMPLE_RUNS:
        with tempfile.TemporaryDirectory() as folder:
            result, written = examples.run_example(programs.path(program_name), input_file, base, output,
                                              os.path.join(places.SOURCE, "examples"), folder)
        assert result.status == 0, (program_name, result.stdout)
        runs.append((program_name, result.lines, text_lines(written)))
    return runs


def crafted_lines():
    """For each crafted input, the program and the lines of its real output that the documents show."""
    shown = []
    for program_name, input_extension, data, output_extension, indexes, *named in CRAFTED:
        base = named[0] if named else "t"
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, base + input_extension), "wb") as f:
                f.write(data)
            result = process.run(programs.path(program_name), [base], folder)
            assert result.status == 0, (program_name, result.stdout)
            with open(os.path.join(folder, base + output_extension), "rb") as f:
                lines = text_lines(f.read())
        shown.append((program_name, [lines[i] for i in indexes]))
    return shown


def crafted_words():
    """For each input of CRAFTED_WORDS, the program and the line its run writes after the completion line."""
    words = []
    for program_name, input_extension, data, base in CRAFTED_WORDS:
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, base + input_extension), "wb") as f:
                f.write(data)
            result = process.run(programs.path(program_name), [base], folder)
        assert result.status == 0, (program_name, result.stdout)
        assert result.lines[-2].startswith("A dBASE Program file"), result.lines
        words.append((program_name, result.lines[-1]))
    return words


def text_lines(data):
    """The CR LF lines of an output file, as text."""
    lines = data.decode("latin-1").split("\r\n")
    assert lines[-1] == "", "the output ends with CR LF"
    return lines[:-1]


def contains_block(document, block):
    """True when `block` stands in the lines of `document` as consecutive lines, all indented alike.

    Trailing blanks are not compared: formatters and editors drop them.
    """
    want = [line.rstrip() for line in block]
    have = [line.rstrip() for line in document]
    if not want:
        return True
    for i in range(len(have) - len(want) + 1):
        if not have[i].endswith(want[0]) or not want[0]:
            continue
        indent = have[i][:len(have[i]) - len(want[0])]
        if indent.strip():
            continue
        if all(have[i + j] == (indent + want[j]).rstrip() for j in range(len(want))):
            return True
    return False


def contains_line(document, line):
    """True when `line` stands in the lines of `document` whole, or, as a page for an 80-column screen shows
    a long one, in two rows: broken at a blank, the second row two blanks further in."""
    if contains_block(document, [line]):
        return True
    return any(contains_block(document, [line[:i], "  " + line[i + 1:]]) for i, c in enumerate(line) if c == " ")


PAGES = os.path.join(places.SOURCE, "man")
# The environment of a formatter: a UTF-8 locale, 80 columns, no pager.
PLAIN = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80", MANPAGER="cat", PAGER="cat")
# Lines put into a page's source after each .EX and before each .EE, where the
# formatted text then shows where each example block begins and ends.
EXAMPLE_BEGINS, EXAMPLE_ENDS = "{{example}}", "{{end of example}}"


def page_path(program_name):
    return os.path.join(PAGES, program_name + ".1")


def formatted_page(program_name, register=(), source=None):
    """The manual page as groff formats it in plain ASCII, with no bold, underline or overstrike, as a list
    of lines; `register` sets a register such as ("-rdos=1",), and `source` stands for the page's text."""
    if source is None:
        with open(page_path(program_name), encoding="ascii") as f:
            source = f.read()
    done = subprocess.run(["groff", "-mandoc", "-Tascii", "-P-cbou", *register, "-"], input=source.encode("ascii"),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=PLAIN, check=True)
    return done.stdout.decode("ascii").split("\n")


def example_blocks(program_name, register=()):
    """Each example block (.EX to .EE) of the page as groff formats it with `register`: its lines without
    the block's indentation and without trailing blanks."""
    with open(page_path(program_name), encoding="ascii") as f:
        source = f.read()
    source = re.sub(r"^\.EX\n", ".EX\n" + EXAMPLE_BEGINS + "\n", source, flags=re.M)
    source = re.sub(r"^\.EE\n", EXAMPLE_ENDS + "\n.EE\n", source, flags=re.M)
    blocks, block, indent = [], None, ""
    for line in formatted_page(program_name, register, source):
        if line.strip() == EXAMPLE_BEGINS:
            block, indent = [], line[:line.index(EXAMPLE_BEGINS)]
        elif line.strip() == EXAMPLE_ENDS:
            blocks.append(block)
            block = None
        elif block is not None:
            # A line that starts left of the block's indentation is kept whole, and cannot match.
            block.append((line[len(indent):] if line.startswith(indent) else line).rstrip())
    return blocks


class _PreBlocks(html.parser.HTMLParser):
    """The text of each <pre> element of an HTML page, entities read and tags dropped."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.blocks, self.inside = [], 0

    def handle_starttag(self, tag, attrs):
        if tag == "pre":
            self.inside += 1
            self.blocks.append("")

    def handle_endtag(self, tag):
        if tag == "pre":
            self.inside -= 1

    def handle_data(self, data):
        if self.inside:
            self.blocks[-1] += data


def html_example_blocks(page):
    """Each preformatted block of the HTML `page`, as a reader sees it: its lines without trailing blanks."""
    parser = _PreBlocks()
    parser.feed(page)
    parser.close()
    return [[line.rstrip() for line in block.removesuffix("\n").split("\n")] for block in parser.blocks]


# The user's pages: the README, and the pages of docs/ that it links to. Each is written for the user of
# one host, and speaks of that host alone: the Windows and the DOS page for theirs, the others for Linux.
DOCUMENTS = os.path.join(places.SOURCE, "docs")
DOCUMENT_HOSTS = {"docs/windows.md": "windows", "docs/dos.md": "dos"}


def documents():
    """The README and every page of docs/, as paths from the top of the checkout."""
    return ["README.md"] + sorted("docs/" + name for name in os.listdir(DOCUMENTS) if name.endswith(".md"))


def read_document(path):
    with open(os.path.join(places.SOURCE, path), encoding="utf-8") as f:
        return f.read()


def document_section(path, heading):
    """The text of the page `path` under `heading` (a whole line, such as "## Installing"), up to the next
    heading of its level or a higher one outside a code block."""
    lines = ("\n" + read_document(path)).split("\n" + heading + "\n", 1)
    assert len(lines) == 2, f"{path} has no heading {heading}"
    level = len(heading) - len(heading.lstrip("#"))
    lines, fenced = lines[1].split("\n"), False
    for n, line in enumerate(lines):
        if line.startswith("```"):
            fenced = not fenced
        elif not fenced and re.match(r"#{1,%d} " % level, line):
            return "\n".join(lines[:n])
    return "\n".join(lines)


# The dBASE guide's section on loading SDF text back.
SDF_PAGE, SDF_SECTION = "docs/dbase.md", "## `NAME.asc`: load the records back"


def sdf_load_commands():
    """The commands of the dBASE guide that load a table with memo fields from its .asc, without their dot
    prompt: the one block of its SDF section that holds COPY STRUCTURE EXTENDED."""
    section = document_section(SDF_PAGE, SDF_SECTION)
    blocks = [b for b in re.findall(r"```text\n(.*?)```", section, re.DOTALL) if "COPY STRUCTURE EXTENDED" in b]
    assert len(blocks) == 1, "the SDF section has one block with COPY STRUCTURE EXTENDED"
    lines = blocks[0].splitlines()
    assert all(line.startswith(". ") for line in lines), lines
    return [line[2:] for line in lines]


# What only a Linux user can follow: the terminal and its device, Linux commands
# and options, errno names, Linux paths and shell syntax.
LINUX_ONLY = re.compile(r"Linux|/dev/|/usr|/tmp|~/|setsid|iconv|umask|errno|sudo|apt-get|chmod|cron|controlling"
                        r"|\bterminal|symbolic|\$\?|\$[a-z]|\bcp |\bcat |\brm |\bman |\bE(?:NOENT|ACCES|PERM|ISDIR"
                        r"|TXTBSY|BADF|ROFS|NXIO|NODEV|NOMEDIUM|SPIPE|IO|MFILE|NFILE|DQUOT|FBIG|LOOP|NAMETOOLONG"
                        r"|NOTDIR|NOSPC)\b")
# What only a Windows user can follow: Windows' error names, its console and
# cmd's syntax; and, where names hold no blanks, as on DOS, double quotes.
WINDOWS_SYNTAX = r"ERROR_[A-Z]|console window|%ERRORLEVEL%|cd /d|%%~|\.exe\b|Explorer"
WINDOWS_ONLY = re.compile(WINDOWS_SYNTAX + "|double quotes")
# What only a DOS user can follow: COMMAND.COM's tests, the BIOS, DOS's own
# files, its 8.3 names and the names of the DOS zip's pages.
DOS_ONLY = (r"\bIF (?:NOT )?(?:EXIST|ERRORLEVEL)\b|\bBIOS\b|critical error|COMMAND\.COM|CONFIG\.SYS|AUTOEXEC"
            r"|\b[A-Z]+\.TXT\b|\b8\.3\b")
# For a text of each host, the words of the other two: on Linux also a drive
# letter (C:\DATA, C:DATA); on DOS also a manual page's section, as in
# fldprg(1), and pipes, which no DOS table comes from.
FOREIGN_WORDS = {
    "linux": re.compile(WINDOWS_SYNTAX + "|" + DOS_ONLY + r"|\b[A-Za-z]:[\\A-Za-z]"),
    "windows": re.compile(LINUX_ONLY.pattern + "|" + DOS_ONLY),
    "dos": re.compile(LINUX_ONLY.pattern + "|" + WINDOWS_ONLY.pattern + r"|\b[a-z]+\(\d\)|\bpipes?\b"),
}
# The groff register that makes a manual page speak of each host; Linux is the page as it stands.
REGISTERS = {"linux": (), "windows": ("-rwindows=1",), "dos": ("-rdos=1",)}
# The widest line of a DOS text: a line of 80 characters on an 80-column screen
# takes its row and, with its CR LF, leaves an empty row after it.
DOS_TEXT_WIDTH = 79


def dos_text_faults(data):
    """What keeps the bytes `data` from being a text that DOS's TYPE shows line by line on an 80-column
    screen: bytes outside printable ASCII, line ends other than CR LF, lines that are too wide."""
    faults = []
    if re.search(rb"[^\r\n -~]", data):
        faults.append("a byte outside printable ASCII")
    if not data.endswith(b"\r\n") or data.count(b"\n") != data.count(b"\r\n") or data.count(b"\r") != data.count(b"\n"):
        faults.append("a line end other than CR LF")
    faults += [f"line {n} has {len(line)} characters" for n, line in enumerate(data.split(b"\r\n"), 1)
               if len(line) > DOS_TEXT_WIDTH]
    return faults

"""tagprg's rules, as the tests hold its console lines to them: the lines
after the banner of a completed run, and the word on the tags that its
comments stand for. (The lines of the .idx are read by mdx_layout, and run by
design_keys and Harbour, apart from these.)
"""

from support import programs


def report(base, script):
    """The console lines after the banner of a completed tagprg run for `base` that wrote `script`: the
    completion line, and the word on the tags that its comments stand for, each tag having one line."""
    lines = script.split(b"\r\n")
    comments = sum(line.startswith(b"* tag ") for line in lines)
    tags = comments + sum(line.startswith(b"index on ") for line in lines)
    report = [programs.TAGPRG.completion(base)]
    return report + ([programs.left_out_line(comments, tags, "tags", base, ".idx")] if comments else [])

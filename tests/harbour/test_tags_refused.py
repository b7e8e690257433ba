"""harbour_tags_refused: the tags that Harbour does not build, each with its
reason. Each one is run, and Harbour must still refuse it with the message
listed; then they show as skipped (exit 77), never as passed."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harbour_support as hb  # noqa: E402
import harbour_tags  # noqa: E402


def main():
    hb.e2e.stop_unless_met([hb.TARBALL_NEED])
    cases = {case.label: case for case in harbour_tags.cases()}
    lines, failures = [], []
    for label in sorted({label for label, _ in harbour_tags.REFUSED}):
        if label not in cases:
            failures.append(f"{label}: no such case")
            continue
        case = cases[label]
        refused = harbour_tags.run_case(case).refused_tags
        for name, (message, why) in harbour_tags.refusals_of(label).items():
            got = refused.get(name)
            if got is None or not got.startswith(message):
                failures.append(f"{label} tag {name.decode('latin-1')}: Harbour now gives {got!r}, not {message}")
            else:
                lines.append(f"skipped: {label}, tag {name.decode('latin-1')}: {why} (Harbour: {got})")
    print("\n".join(lines + failures))
    if failures:
        return 1
    return 77


if __name__ == "__main__":
    sys.exit(main())

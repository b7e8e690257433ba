"""harbour_records_refused: the tables that Harbour does not open, each with
its reason. Each one is tried, and Harbour must still refuse it with the
message listed; then they show as skipped (exit 77), never as passed."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harbour_support as hb  # noqa: E402
import harbour_records  # noqa: E402


def main():
    hb.e2e.stop_unless_met([hb.TARBALL_NEED])
    cases = {case.label: case for case in harbour_records.cases()}
    commands = harbour_records.doc_check.sdf_load_commands()
    lines, failures = [], []
    for label, (message, why) in sorted(harbour_records.REFUSED.items()):
        if label not in cases:
            failures.append(f"{label}: no such table")
            continue
        got = harbour_records.run_case(cases[label], commands).refused
        if got is None or not got.startswith(message):
            failures.append(f"{label}: Harbour now gives {got!r}, not {message}")
        else:
            lines.append(f"skipped: {label}: {why} (Harbour: {got})")
    print("\n".join(lines + failures))
    return 1 if failures else 77


if __name__ == "__main__":
    sys.exit(main())

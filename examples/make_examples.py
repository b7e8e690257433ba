#!/usr/bin/env python3
"""Writes the example files of examples/ from their descriptions in the tests'
support package (tests/support/examples.py).

Run it from anywhere: python3 examples/make_examples.py
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests"))
from support import examples  # noqa: E402


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, build in examples.EXAMPLES.items():
        with open(os.path.join(here, name), "wb") as f:
            f.write(build())


if __name__ == "__main__":
    main()

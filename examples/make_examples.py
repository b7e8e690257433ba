#!/usr/bin/env python3
"""Writes the example files of examples/ from their descriptions in the tests'
support package (tests/support/examples.py).

Run it from the top of the tree, with that package on the path:
PYTHONPATH=tests python3 examples/make_examples.py
"""

import os

from support import examples


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, build in examples.EXAMPLES.items():
        with open(os.path.join(here, name), "wb") as f:
            f.write(build())


if __name__ == "__main__":
    main()

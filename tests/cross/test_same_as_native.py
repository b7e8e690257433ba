"""A Linux cross build's programs, under qemu-user, against those of the
native build of the same sources (the comparison of
support/same_as_native.py).
"""

from support import runner, same_as_native


# The base class is reached through its module, so that this script runs the comparison once.
class SameAsNativeTest(same_as_native.SameAsNativeTest):
    pass


if __name__ == "__main__":
    runner.main(needs=[same_as_native.LINUX_BUILD])

"""The harbour_build test, the fixture of the other harbour_ tests: builds
Harbour from its tarball unless the cache holds that build already, then builds
host.prg with it into DBCONV_HARBOUR_HOST."""

import os
import sys
import time

from support import runner
import harbour_support as hb


def main():
    runner.stop_unless_met([hb.TARBALL_NEED])
    installed, seconds = hb.build(hb.tarball())
    if seconds is None:
        print(f"Harbour from the cache: {installed}")
    else:
        print(f"Harbour built in {seconds:.1f} s with make -j{hb.BUILD_JOBS}: {installed}")
    output = os.environ.get("DBCONV_HARBOUR_HOST")
    if not output:
        print("DBCONV_HARBOUR_HOST is not set; run the tests through ctest")
        return 1
    os.makedirs(os.path.dirname(output), exist_ok=True)
    started = time.monotonic()
    hb.compile_host(installed, output)
    print(f"host.prg built in {time.monotonic() - started:.1f} s: {output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

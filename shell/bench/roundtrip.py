#!/usr/bin/env python3
"""Round trip of read_figure for a 50 MiB file in the real window, against
JSON.parse of the same answer text alone in the same page; prints the ratio.

    VLT_BUILD_DIR=build python3 shell/bench/roundtrip.py
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Display, Home, Launch  # noqa: E402

display = Display().start()
home = Home()
try:
    with open(os.path.join(home.work, "big.bin"), "wb") as f:
        f.write(os.urandom(50 * 1024 * 1024))
    run = Launch(display, home, "bench")
    r = run.result("bench", timeout=300)
    run.kill()
    if "error" in r:
        sys.exit(r["error"])
    print(f"read_figure 50 MiB round trip: {r['trip']:.0f} ms; JSON.parse of the answer: {r['parse']:.0f} ms; "
          f"ratio {r['trip'] / r['parse']:.2f} (aim: at most 2)")
    for part in r["parts"]:
        print(f"  answer headers after {part['head']:.0f} ms, its text after {part['body']:.0f} ms more")
finally:
    home.cleanup()
    display.stop()

#!/usr/bin/env python3
"""Opening a 10 MiB figure in the real window: the desktop start-up module's
own opening (from its read_figure request to its title request, which the
editor's completion action makes), against read_figure plus a direct
resetFromByteArray of the same bytes; prints both, read_figure alone, and the
module's own cost as a share of read_figure.

    VLT_BUILD_DIR=build python3 shell/bench/openfigure.py
"""

import json
import os
import re
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from harness import BUILD_DIR, Display, Home, Launch, loopback_only, program_path  # noqa: E402
from vtj import sound_figure_bytes  # noqa: E402

SIZE = 10 * 1024 * 1024
OPENS = 7


def start_module():
    """The start page's module of the front end that the bench program carries."""
    staged = os.path.join(BUILD_DIR, "e2e-fronts", "openbench")
    with open(os.path.join(HERE, "..", "..", "dist", "desktop", "index.html"), encoding="utf-8") as f:
        entry = re.search(r'<script type="module"[^>]* src="(/build/[^"]+\.js)"', f.read()).group(1)
    if not os.path.exists(staged + entry):
        sys.exit(f"{entry} is not in {staged}: build again")
    return entry


display = Display().start()
home = Home()
try:
    big = os.path.join(home.work, "big.vtj")
    with open(big, "wb") as f:
        f.write(sound_figure_bytes(os.urandom(SIZE)))
    with open(os.path.join(home.work, "openbench-entry.json"), "w", encoding="utf-8") as f:
        json.dump({"path": big, "entry": start_module()}, f)
    run = Launch(display, home, "openbench", ["big.vtj"])
    env = dict(display.env, **home.env())
    r = run.watch("openbench", lambda v: "error" in v or len(v.get("bridge", [])) >= 1, timeout=300)
    # Each second launch hands the same file over again, and it is opened again.
    for _ in range(OPENS - 1):
        if "error" in r:
            break
        count = len(r["bridge"])
        subprocess.run(loopback_only([program_path("openbench"), big]), cwd=home.work, env=env,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=120, check=True)
        r = run.watch("openbench", lambda v, n=count: len(v.get("bridge", [])) > n, timeout=300)
    run.kill()
    if "error" in r:
        sys.exit(r["error"])
    # The best of each: what the work costs when nothing else runs at the same time.
    bridge, base, read = (min(r[k]) for k in ("bridge", "baseline", "read"))
    own = bridge - base
    print(f"opening a {SIZE >> 20} MiB figure, best of {len(r['bridge'])} and {len(r['baseline'])} runs "
          f"(medians {statistics.median(r['bridge']):.0f} and {statistics.median(r['baseline']):.0f} ms):")
    print(f"  through the desktop module (openFigure): {bridge:.0f} ms")
    print(f"  read_figure + resetFromByteArray:        {base:.0f} ms (read_figure alone {read:.0f} ms)")
    print(f"  ratio {bridge / base:.2f}; the module's own cost {own:.0f} ms = {100 * own / read:.0f} % of "
          f"read_figure (aim: under 20 %)")
finally:
    home.cleanup()
    display.stop()

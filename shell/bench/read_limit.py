#!/usr/bin/env python3
"""What read_figure can really hand to the page: for each size (MiB, the
bytes all 0xFF, so that every byte takes the four characters "255," of the
answer, its worst case), one launch of the real window reads the file
through the channel and says whether the whole array arrived, how long it
took, and the peak memory of the shell and of its web process.

    VLT_BUILD_DIR=build python3 shell/bench/read_limit.py 128 256

Sizes over the shell's limit (kMaxReadBytes) are refused unless the program
is built with it raised; that is how the limit was found. A probe whose web
process takes more than half of the machine's memory is stopped and counted
as not received.
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Display, Home, Launch  # noqa: E402


def status_kib(pid, field):
    """A memory figure of /proc/<pid>/status: VmHWM (peak) or VmRSS (now)."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def machine_kib():
    with open("/proc/meminfo") as f:
        return int(f.readline().split()[1])


def descendants(pid):
    out = []
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            kids = [int(k) for k in f.read().split()]
    except OSError:
        return out
    for k in kids:
        out.append(k)
        out.extend(descendants(k))
    return out


sizes = [float(a) for a in sys.argv[1:]] or [128, 256]
memory_cap = machine_kib() // 2
display = Display().start()
try:
    for mib in sizes:
        home = Home()
        try:
            length = int(mib * 1024 * 1024)
            with open(os.path.join(home.work, "probe.bin"), "wb") as f:
                block = b"\xff" * (1 << 20)
                left = length
                while left:
                    f.write(block[:min(left, len(block))])
                    left -= min(left, len(block))
            run = Launch(display, home, "readlimit")
            # Sample peak memory while it runs: the web process ends with the launch.
            shell_peak = web_peak = 0
            path = os.path.join(home.work, "probe.json")
            deadline = time.monotonic() + 900
            too_big = False
            while not os.path.exists(path) and run.proc.poll() is None and time.monotonic() < deadline:
                shell_peak = max(shell_peak, status_kib(run.proc.pid, "VmHWM"))
                for kid in descendants(run.proc.pid):
                    web_peak = max(web_peak, status_kib(kid, "VmHWM"))
                    too_big = too_big or status_kib(kid, "VmRSS") > memory_cap
                if too_big:
                    break
                time.sleep(0.5)
            if too_big:
                r = {"ok": False, "error": f"the web process passed {memory_cap // 1024} MiB, half of this machine"}
            else:
                try:
                    r = run.result("probe", timeout=5)
                except AssertionError as e:
                    r = {"ok": False, "error": str(e).splitlines()[0]}
            run.kill()
            arrived = r.get("ok") and r.get("length") == length and r.get("last") == 255
            print(f"{mib:g} MiB ({length} bytes, answer {4 * length + 1} characters): "
                  + (f"arrived whole in {r['ms'] / 1000:.1f} s" if arrived else f"not received: {r.get('error', r)}")
                  + f"; peak memory shell {shell_peak / 1024:.0f} MiB, web process {web_peak / 1024:.0f} MiB",
                  flush=True)
        finally:
            home.cleanup()
finally:
    display.stop()

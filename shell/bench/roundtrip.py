#!/usr/bin/env python3
"""Byte arrays through the real channel, both directions, 1, 10 and 50 MiB.

read_figure's round trip (from the call to the array in the page) against
JSON.parse of the same answer as JSON text; save_figure's round trip
against JSON.stringify of its arguments plus the parse of that text (what
the page and the shell would do at the least with JSON). Also the shell's
own peak memory during one read and one save, over the file's size (the
peak resident size of the UI process, reset before each step, less what it
held before). Last, the ways of turning bytes into a plain array in this
engine, for the largest size.

    VLT_BUILD_DIR=build python3 shell/bench/roundtrip.py [--reps 3] [--sizes 1,10,50]
"""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Display, Home, Launch  # noqa: E402


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError(field + " not found")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--reps", type=int, default=3)
    parser.add_argument("--sizes", default="1,10,50")
    parser.add_argument("--env", action="append", default=[], help="NAME=VALUE for the program")
    args = parser.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]
    plan = []
    for mib in sizes:
        plan += [{"op": "read", "mib": mib, "reps": args.reps}, {"op": "save", "mib": mib, "reps": args.reps}]
    for mib in sizes:  # memory: one call each, nothing else running
        plan += [{"op": "read", "mib": mib, "reps": 1, "memory": True}, {"op": "save", "mib": mib, "reps": 1, "memory": True}]
    plan.append({"op": "convert", "mib": max(sizes), "reps": args.reps})

    display = Display().start()
    home = Home()
    try:
        for mib in sizes:
            with open(os.path.join(home.work, f"big-{mib}.bin"), "wb") as f:
                f.write(os.urandom(mib << 20))
        with open(os.path.join(home.work, "plan.json"), "w") as f:
            json.dump(plan, f)
        run = Launch(display, home, "bench", env=dict(p.split("=", 1) for p in args.env))
        pid = run.pid
        try:
            for i, step in enumerate(plan):
                before = status_kib(pid, "VmRSS")
                with open(f"/proc/{pid}/clear_refs", "w") as f:
                    f.write("5")  # resets the peak resident size
                open(os.path.join(home.work, f"step-{i}.go"), "w").close()
                r = run.result(f"step-{i}", timeout=600)
                peak = status_kib(pid, "VmHWM")
                if "error" in r:
                    sys.exit(f"step {i} {step}: {r['error']}")
                mib = step["mib"]
                if r["length"] != mib << 20:
                    sys.exit(f"step {i}: {r['length']} bytes arrived instead of {mib << 20}")
                if step["op"] == "save":
                    with open(os.path.join(home.work, f"big-{mib}.bin"), "rb") as a, \
                            open(os.path.join(home.work, f"out-{mib}.bin"), "rb") as b:
                        if a.read() != b.read():
                            sys.exit(f"step {i}: the saved file differs from the bytes sent")
                if step["op"] == "convert":
                    print(f"bytes of {mib} MiB to a plain array: " +
                          ", ".join(f"{name} {ms:.0f} ms" for name, ms in sorted(r["times"].items(), key=lambda t: t[1])))
                elif step.get("memory"):
                    extra = (peak - before) / 1024
                    print(f"{step['op']:4} {mib:3} MiB: shell's peak {extra:7.1f} MiB above what it held, "
                          f"{extra / mib:.2f}x the file (goal <= 1.5)", flush=True)
                else:
                    base = "JSON.parse" if step["op"] == "read" else "JSON.stringify + parse"
                    print(f"{step['op']:4} {mib:3} MiB: round trip {r['trip']:7.0f} ms, {base} {r['base']:6.0f} ms, "
                          f"ratio {r['trip'] / r['base']:.2f} (goal <= 1)", flush=True)
        finally:
            run.kill()
    finally:
        home.cleanup()
        display.stop()


if __name__ == "__main__":
    main()

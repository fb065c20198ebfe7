#!/usr/bin/env python3
"""Start-up of the program against a bare window: first paint and memory.

The bare window (startup/bare.c, built here) is one GTK 3 window with one
WebKitGTK view that serves the same front-end folder over the same scheme
and origin, with the engine's defaults and nothing else. Each round runs
both, in alternating order, each in a fresh home: a cold launch, then a warm
one in the same home. A launch is watched from outside (startup/frames.c):
"shown" is the first change of the screen, "painted" the first picture that
is within 0.5 % of the settled screen. Memory is the PSS of the whole process
tree (UI, web and network processes) once the screen has settled.

    VLT_BUILD_DIR=build python3 shell/bench/startup.py [--rounds 5]
        [--program-env NAME=VALUE ...] [--bare-never]

--bare-never adds a third subject, the bare window that never composites:
what the engine itself can do on this machine.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from harness import BUILD_DIR, Display, Home, loopback_only, wait_until  # noqa: E402

SETTLED = 0.005  # share of pixels that may still differ from the settled screen


def build_helpers(folder):
    def cc(name, *flags):
        out = os.path.join(folder, name)
        subprocess.run(["cc", "-O2", "-o", out, os.path.join(HERE, "startup", name + ".c"), *flags], check=True)
        return out

    gtk = subprocess.run(["pkg-config", "--cflags", "--libs", "gtk+-3.0", "webkit2gtk-4.1"], check=True,
                         capture_output=True, text=True).stdout.split()
    return cc("bare", *gtk), cc("frames", "-lX11", "-lXext")


def tree_pss_kib(root):
    """PSS of a process and all its descendants, in KiB."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            parents[int(entry)] = int(fields[1])
        except (OSError, IndexError):
            pass
    members = {root}
    grew = True
    while grew:
        grew = False
        for pid, parent in parents.items():
            if parent in members and pid not in members:
                members.add(pid)
                grew = True
    total = 0
    for pid in members:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


class Runner:
    def __init__(self, display, frames):
        self.display, self.frames = display, frames

    def launch(self, argv, home, env):
        """One launch, watched until its screen settles: (shown, painted, pss_kib)."""
        start = time.monotonic_ns() + 300_000_000
        watch = subprocess.Popen([self.frames, str(start), "30000", "2500"], env=self.display.env,
                                 stdout=subprocess.PIPE, text=True)
        while time.monotonic_ns() < start:
            time.sleep(0.001)
        full_env = {**self.display.env, **home.env(), **env}
        proc = subprocess.Popen(loopback_only(argv), cwd=home.work, env=full_env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            out, _ = watch.communicate(timeout=60)
            pss = tree_pss_kib(proc.pid)
            pictures = [tuple(map(float, line.split())) for line in out.splitlines() if line.strip()]
            if not pictures:
                raise RuntimeError(f"{argv[0]}: nothing appeared on the screen")
            shown = pictures[0][0]
            painted = next(t for t, d in pictures if d <= SETTLED)
            self.close(proc)
            return shown, painted, pss
        finally:
            if proc.poll() is None:
                os.killpg(proc.pid, 9)
                proc.wait()

    def close(self, proc):
        """Closes the window as a person would, and waits for the process to end."""
        window = self.display.xdotool("search", "--onlyvisible", "--pid", proc.pid, check=False).split()
        if window:
            self.display.xdotool("windowactivate", "--sync", window[0], check=False)
            self.display.xdotool("key", "alt+F4", check=False)
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            pass


def parse_env(pairs):
    return dict(p.split("=", 1) for p in pairs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--program-env", action="append", default=[])
    parser.add_argument("--bare-never", action="store_true")
    parser.add_argument("--front", default=os.path.join(ROOT, "dist", "desktop"))
    args = parser.parse_args()
    program = os.path.join(BUILD_DIR, "veltrisca")
    front = os.path.abspath(args.front)
    tools = tempfile.mkdtemp(prefix="vlt-startup-")
    bare, frames = build_helpers(tools)
    subjects = {
        "program": ([program], parse_env(args.program_env)),
        "bare": ([bare, front], {}),
    }
    if args.bare_never:
        subjects["never"] = ([bare, front, "never"], {})
    results = {name: {"cold": [], "warm": [], "pss_cold": [], "pss_warm": []} for name in subjects}
    display = Display(1024, 768).start()
    runner = Runner(display, frames)
    try:
        probe = os.path.join(BUILD_DIR, "vlt-gl-probe")
        if os.path.exists(probe):
            runs = [subprocess.run([probe], env=display.env, capture_output=True, text=True, check=True).stdout
                    for _ in range(9)]
            costs = [float(r.split("\t")[0]) for r in runs]
            _, choice, renderer = runs[0].strip().split("\t")
            print(f"GL probe in a fresh process: {statistics.median(costs):.1f} ms (median of 9, "
                  f"{min(costs):.1f} to {max(costs):.1f}); renderer {renderer!r}: compositing {choice}")
        for round_ in range(args.rounds):
            order = list(subjects) if round_ % 2 == 0 else list(reversed(subjects))
            for name in order:
                argv, env = subjects[name]
                home = Home()
                try:
                    for kind in ("cold", "warm"):
                        shown, painted, pss = runner.launch(argv, home, env)
                        results[name][kind].append(painted)
                        results[name]["pss_" + kind].append(pss)
                        print(f"round {round_ + 1} {name:7} {kind}: shown {shown:6.0f} ms, painted {painted:6.0f} ms, "
                              f"tree PSS {pss / 1024:6.1f} MiB", flush=True)
                finally:
                    home.cleanup()
    finally:
        display.stop()
    med = {name: {k: statistics.median(v) for k, v in r.items()} for name, r in results.items()}
    print(f"\nmedians over {args.rounds} interleaved rounds (program env {args.program_env or 'as is'}):")
    for name in subjects:
        m = med[name]
        print(f"  {name:7}: first paint cold {m['cold']:6.0f} ms, warm {m['warm']:6.0f} ms; "
              f"tree PSS cold {m['pss_cold'] / 1024:6.1f} MiB, warm {m['pss_warm'] / 1024:6.1f} MiB")
    p, b = med["program"], med["bare"]
    print(f"ratios program / bare: first paint cold {p['cold'] / b['cold']:.2f} (goal <= 0.5), "
          f"warm {p['warm'] / b['warm']:.2f} (goal <= 0.5); tree PSS cold {p['pss_cold'] / b['pss_cold']:.2f}, "
          f"warm {p['pss_warm'] / b['pss_warm']:.2f} (goal <= 0.75)")
    if "never" in med:
        n = med["never"]
        print(f"ratios program / bare window that never composites: first paint cold {p['cold'] / n['cold']:.2f}, "
              f"warm {p['warm'] / n['warm']:.2f}; tree PSS cold {p['pss_cold'] / n['pss_cold']:.2f}, "
              f"warm {p['pss_warm'] / n['pss_warm']:.2f}")


if __name__ == "__main__":
    main()

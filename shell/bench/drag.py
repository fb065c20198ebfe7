#!/usr/bin/env python3
"""Frames per second on the screen while a point of the editor is dragged,
on both rendering paths (the web view compositing or not).

The program starts on its real front end in a fresh home; once its screen
has settled and the first launch's dialog is closed, xdotool drags the end
point of the start figure's unit length back and forth, and startup/frames.c
counts the distinct pictures that the screen shows meanwhile. Rounds
alternate the two paths.

    VLT_BUILD_DIR=build python3 shell/bench/drag.py [--rounds 3]
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from harness import BUILD_DIR, COMPOSITING, Display, Home, loopback_only  # noqa: E402
from startup import build_helpers  # noqa: E402

STEPS = 150  # mouse moves in one drag, 10 ms apart
PATHS = ("never", "default")


def settle(display, frames, quiet_ms):
    subprocess.run([frames, str(time.monotonic_ns()), "30000", str(quiet_ms)], env=display.env, check=True,
                   capture_output=True)


def unit_point(display, window):
    """The screen position of the right end point of the unit length, the
    darkest grey dot near the bottom left of the drawing."""
    geometry = dict(line.split("=") for line in display.xdotool("getwindowgeometry", "--shell", window).split())
    x0, y0 = int(geometry["X"]), int(geometry["Y"])
    crop = f"300x160+{x0}+{y0 + 400}"
    whole = subprocess.run(["import", "-window", "root", "png:-"], env=display.env, check=True,
                           capture_output=True).stdout
    shot = subprocess.run(["convert", "png:-", "-crop", crop, "txt:-"], input=whole, check=True,
                          capture_output=True).stdout.decode()
    dots = []
    for line in shot.splitlines()[1:]:
        m = re.match(r"(\d+),(\d+): \((\d+),(\d+),(\d+)", line)
        if m:
            x, y, r, g, b = map(int, m.groups())
            if 30 < r < 110 and abs(r - g) < 8 and abs(r - b) < 8:
                dots.append((x, y))
    if not dots:
        raise RuntimeError("no point found in the start figure")
    right = max(x for x, _ in dots)
    end = [(x, y) for x, y in dots if x >= right - 7]
    return (x0 + round(statistics.mean(x for x, _ in end)), y0 + 400 + round(statistics.mean(y for _, y in end)))


def drag_fps(display, frames, path):
    home = Home()
    env = {**display.env, **home.env(), COMPOSITING: path}
    proc = subprocess.Popen(loopback_only([os.path.join(BUILD_DIR, "veltrisca")]), cwd=home.work, env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    try:
        settle(display, frames, 2500)
        window = display.xdotool("search", "--onlyvisible", "--pid", proc.pid).split()[0]
        display.xdotool("windowactivate", "--sync", window)
        display.xdotool("key", "--clearmodifiers", "Escape")
        settle(display, frames, 1000)
        x, y = unit_point(display, window)
        moves = []
        for i in range(STEPS):
            offset = i * 2 if i < STEPS // 2 else (STEPS - i) * 2
            moves += ["mousemove", x + offset, y - offset // 3, "sleep", "0.01"]
        display.xdotool("mousemove", x, y)
        seconds = STEPS * 0.01 + 0.3
        count = subprocess.Popen([frames, "count", str(int(seconds * 1000))], env=display.env, stdout=subprocess.PIPE,
                                 text=True)
        display.xdotool("mousedown", 1, *moves, "mouseup", 1)
        pictures, samples = map(int, count.communicate(timeout=60)[0].split())
        if pictures == 0:
            raise RuntimeError("the screen did not change while the point was dragged")
        return pictures / seconds, samples / seconds
    finally:
        os.killpg(proc.pid, 9)
        proc.wait()
        home.cleanup()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    tools = tempfile.mkdtemp(prefix="vlt-drag-")
    _, frames = build_helpers(tools)
    results = {p: [] for p in PATHS}
    display = Display(1024, 768).start()
    try:
        for round_ in range(args.rounds):
            for path in PATHS if round_ % 2 == 0 else reversed(PATHS):
                fps, sampled = drag_fps(display, frames, path)
                results[path].append(fps)
                print(f"round {round_ + 1} {path:7}: {fps:5.1f} pictures a second while dragging "
                      f"(screen sampled {sampled:.0f} times a second)", flush=True)
    finally:
        display.stop()
    med = {p: statistics.median(v) for p, v in results.items()}
    print(f"\nmedians over {args.rounds} rounds: never composite {med['never']:.1f} fps, "
          f"engine default {med['default']:.1f} fps; ratio never / default {med['never'] / med['default']:.2f} "
          "(goal: no slower, >= 1 within noise)")


if __name__ == "__main__":
    main()

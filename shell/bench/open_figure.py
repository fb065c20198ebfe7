#!/usr/bin/env python3
"""Opening a 10 MiB figure handed over by a second launch, in the real window:
through the desktop bridge of the real front end (its openFigure, from the
hand-over to the window title that its completion action sets), against a page
that reads the same file with read_figure and hands it straight to the
editor's resetFromByteArray, setting the same title. Both are timed the same
way, from the end of the second launch to the new title on the X window; the
difference is the bridge's own cost, printed against read_figure's time.

    VLT_BUILD_DIR=build python3 shell/bench/open_figure.py
"""

import json
import os
import struct
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Display, Home, Launch, loopback_only, program_path, wait_until  # noqa: E402
from vtj import FIGURE, VERSION, Writer  # noqa: E402

ROUNDS = 5
SIDE = 1850  # random RGB pixels do not compress: about 10 MiB of PNG


def png(side):
    rows = b"".join(b"\0" + os.urandom(side * 3) for _ in range(side))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 1)) + chunk(b"IEND", b"")


def figure_with_image(data):
    """A figure whose one object is an image holding data."""
    w = Writer()
    w.out += FIGURE
    w.int(VERSION)
    w.double(800.0)
    w.double(556.0)
    w.out += bytes([255, 255, 255])
    w.double(1.0)
    w.int(0)  # constructions
    w.byte(1)  # degrees
    w.byte(1)  # decimal dot
    w.int(1)
    w.frame("CImage")
    w.text("img")
    w.out += bytes([0, 0, 0])
    w.double(1.0)
    w.byte(0)
    w.int(16)
    w.double(8.0)
    w.double(-8.0)
    w.text("")
    for v in (100.0, 100.0, 300.0, 300.0):
        w.double(v)
    w.text("image/png")
    w.int(len(data))
    w.out += data
    return bytes(w.out)


def title_of(display, window):
    return display.xdotool("getwindowname", window, check=False)


def time_opening(display, home, front, run, window, path):
    """From the end of the second launch that hands path over to the title naming it (ms)."""
    env = dict(display.env, **home.env())
    want = "Veltrisca - " + os.path.basename(path)
    subprocess.run(loopback_only([program_path(front), path]), cwd=home.work, env=env,
                   stdin=subprocess.DEVNULL, capture_output=True, timeout=60, check=True)
    handed = time.monotonic()
    wait_until(lambda: title_of(display, window) == want, 60, 0.002, what=want)
    return (time.monotonic() - handed) * 1000


def bench(display, front, figure):
    home = Home()
    try:
        paths = []
        for i in range(ROUNDS):
            paths.append(os.path.join(home.work, f"big{i + 1}.vtj"))
            with open(paths[-1], "wb") as f:
                f.write(figure)
        run = Launch(display, home, front)
        if front == "real":
            window = run.window(title="Veltrisca", timeout=30)
            time.sleep(3)  # the bridge listens once the editor is loaded
        else:
            ready = run.result("ready", timeout=60)
            if "error" in ready:
                sys.exit(ready["error"])
            window = run.window(timeout=30)
        times, rounds = [], []
        for i, path in enumerate(paths):
            times.append(time_opening(display, home, front, run, window, path))
            if front != "real":
                rounds.append(run.result(f"round{i + 1}", timeout=60))
            time.sleep(3)  # the drawing of the image is queued after the opening; let it end
        run.kill()
        return times, rounds
    finally:
        home.cleanup()


display = Display().start()
try:
    figure = figure_with_image(png(SIDE))
    bridge, _ = bench(display, "real", figure)
    direct, rounds = bench(display, "openbench", figure)
    read = min(r["read"] for r in rounds)
    b, d = min(bridge), min(direct)
    print(f"opening a {len(figure) / 1048576:.1f} MiB figure, best of {ROUNDS}:")
    print(f"  through the bridge's openFigure: {b:.0f} ms (rounds: {', '.join(f'{t:.0f}' for t in bridge)})")
    print(f"  read_figure + resetFromByteArray: {d:.0f} ms (rounds: {', '.join(f'{t:.0f}' for t in direct)})")
    print(f"  of which read_figure {read:.0f} ms, resetFromByteArray {min(r['reset'] for r in rounds):.0f} ms")
    print(f"  the bridge's own cost: {b - d:.0f} ms, {100 * (b - d) / read:.1f} % of read_figure (aim: under 20 %)")
    print(json.dumps({"bridge": bridge, "direct": direct, "rounds": rounds}))
finally:
    display.stop()

#!/usr/bin/env python3
"""Draws the application icon and writes every file of this folder.

A triangle with its three points on its circumscribed circle, on a rounded
square. Drawn once at 1024 pixels with ImageMagick's convert (CONVERT names
another binary), scaled down to each size; the .ico and .icns containers are
packed here, each size stored as PNG.
"""

import os
import pathlib
import struct
import subprocess
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
CONVERT = os.environ.get("CONVERT", "/usr/bin/convert")
SIZES = [16, 24, 32, 48, 64, 256]

# Circle centre and radius; the triangle's corners lie on the circle.
CX, CY, R = 512, 550, 320
CORNERS = [(CX, CY - R), (CX + 277, CY + 160), (CX - 277, CY + 160)]


def draw(master):
    polygon = " ".join(f"{x},{y}" for x, y in CORNERS)
    points = [f"circle {x},{y} {x + 62},{y}" for x, y in CORNERS]
    subprocess.run([
        CONVERT, "-size", "1024x1024", "xc:none",
        "-fill", "#1d4f91", "-draw", "roundrectangle 24,24 1000,1000 200,200",
        "-fill", "none", "-stroke", "#ffffff", "-strokewidth", "34",
        "-draw", f"circle {CX},{CY} {CX + R},{CY}",
        "-fill", "#f7b733", "-stroke", "#f7b733", "-strokewidth", "30", "-draw", f"polygon {polygon}",
        "-fill", "#e8553d", "-stroke", "#ffffff", "-strokewidth", "16", *sum((["-draw", p] for p in points), []),
        "PNG32:" + str(master),
    ], check=True)


def scaled(master, size, out):
    subprocess.run([CONVERT, str(master), "-filter", "Lanczos", "-resize", f"{size}x{size}",
                    "-strip", "PNG32:" + str(out)], check=True)
    return out.read_bytes()


def write_ico(path, images):
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = len(head) + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        dim = 0 if size >= 256 else size  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    path.write_bytes(head + entries + blobs)


def write_icns(path, chunks):
    body = b"".join(kind + struct.pack(">I", 8 + len(data)) + data for kind, data in chunks)
    path.write_bytes(b"icns" + struct.pack(">I", 8 + len(body)) + body)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        master = tmp / "master.png"
        draw(master)
        pngs = {size: scaled(master, size, HERE / f"icon-{size}.png") for size in SIZES}
        pngs[128] = scaled(master, 128, tmp / "icon-128.png")
    (HERE / "logoVeltrisca.png").write_bytes(pngs[256])
    write_ico(HERE / "logoVeltrisca.ico", [(s, pngs[s]) for s in SIZES])
    write_icns(HERE / "logoVeltrisca.icns",
               [(b"icp4", pngs[16]), (b"icp5", pngs[32]), (b"icp6", pngs[64]), (b"ic07", pngs[128]),
                (b"ic08", pngs[256])])


if __name__ == "__main__":
    main()

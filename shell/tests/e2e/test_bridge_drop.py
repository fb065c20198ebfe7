"""Files dragged from another program onto the desktop editor: a figure
opens, an image is placed where it was dropped, a construction is added, and
a drop on the tool bar does nothing; each drop acts once."""

import select
import struct
import subprocess
import unittest
import zlib

from harness import WithDragSource, wait_until
from realprogram import UsedHomeCase
from vtj import construction_bytes, figure_bytes, read_figure

POINTS = [("A", 120.0, 90.0), ("B", 420.0, 330.0)]


def png(width, height):
    """A plain PNG of one colour."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    rows = b"".join(b"\x00" + b"\x20\x80\xc0" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class Drops(WithDragSource, UsedHomeCase):
    def drop(self, path, at, done=None):
        """Drags path from a second program and drops it at the screen point at.
        As a person would on a busy machine, the drag is made again when the
        window did not take the drop, or when done (what the drop shows) does
        not come."""
        source = subprocess.Popen([self.dragsource, path], env=self.display.env, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True)
        try:
            window = self.named("dragsource")
            self.xdotool("windowmove", "--sync", window, 1000, 300, check=False)
            wait_until(lambda: self.geometry(window)[0] >= 900, 10, what="drag source placed")
            for attempt in range(3):
                self.drag(window, [at])
                if not self.delivered(source, 5):
                    continue
                if done is None or self.shows(done, 10):
                    return
            self.fail(f"the drop of {path} did not act after three drags")
        finally:
            source.terminate()
            source.wait()
            self.gone(window)

    @staticmethod
    def delivered(source, seconds):
        ready, _, _ = select.select([source.stdout], [], [], seconds)
        return bool(ready) and source.stdout.readline().strip() == "delivered"

    @staticmethod
    def shows(condition, seconds):
        try:
            wait_until(condition, seconds, what="the drop's effect")
            return True
        except AssertionError:
            return False

    def test_figure_image_and_construction_dropped_on_the_drawing_and_nothing_on_the_tool_bar(self):
        figure = self.write("déposée.vtj", figure_bytes(POINTS))
        other = self.write("autre.vtj", figure_bytes([("Z", 10.0, 10.0)]))
        image = self.write("photo.PNG", png(40, 30))
        construction = self.write("milieu.vtc", construction_bytes("milieu", [("P", 1.0, 2.0), ("Q", 3.0, 4.0),
                                                                             ("M", 2.0, 3.0)]))
        run = self.start()
        self.xdotool("windowmove", "--sync", run.main, 40, 40, check=False)
        wait_until(lambda: self.geometry(run.main)[0] <= 60, 10, what="the window moved")
        ox, oy = self.drawing_origin(run)

        # The first drop also waits for the page to listen, which it does once the editor is up.
        self.drop(figure, (ox + 300, oy + 200), done=lambda: self.title_of(run.main) == "Veltrisca - déposée.vtj")

        self.drop(image, (ox + 350, oy + 250))
        self.drop(construction, (ox + 200, oy + 300))

        # On the tool bar: nothing, not even the question about the changes.
        bar_x, bar_y, _, bar_h = self.tool_bar(run)["box"]
        self.drop(other, (bar_x + 400, bar_y + bar_h // 2))
        self.not_seen_for(run, 2, role="dialog")
        self.assertEqual(self.title_of(run.main), "Veltrisca - déposée.vtj")

        before = self.read(figure)
        self.key(run, "ctrl+s")
        saved = read_figure(self.file_changed(figure, before))
        images = [o for o in saved["objects"] if o["cls"] == "CImage"]
        self.assertEqual(len(images), 1, "one drop, one image")
        self.assertAlmostEqual(images[0]["x"], 350, delta=2)
        self.assertAlmostEqual(images[0]["y"], 250, delta=2)
        self.assertEqual((images[0]["mime"], images[0]["data"]), ("image/png", png(40, 30)))
        self.assertEqual([c["nom"] for c in saved["constructions"]], ["milieu"])
        self.assertEqual([(o["nom"], o["x"], o["y"]) for o in saved["objects"] if o["cls"] == "CPointLibre"],
                         POINTS)
        self.assertEqual(self.read(other), figure_bytes([("Z", 10.0, 10.0)]))


if __name__ == "__main__":
    unittest.main()

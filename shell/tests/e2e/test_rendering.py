"""The editor looks the same whether its web view composites or not: the
start figure with the first launch's dialog, then without it, on both
rendering paths, compared pixel by pixel with a tolerance. VLT_SHOTS=FOLDER
keeps the pictures there."""

import os
import subprocess
import time
import unittest

from harness import COMPOSITING, E2ETestCase, Home, Launch, wait_until

# A pixel differs when a channel is off by more than this share; pictures
# are the same when at most this share of pixels differs (antialiasing of
# text and curves may fall a little differently on the two paths).
FUZZ = "12%"
SAME = 0.01


class RenderingPaths(E2ETestCase):
    def shot(self, window, path):
        subprocess.run(["import", "-window", window, path], env=self.display.env, check=True,
                       capture_output=True)
        return path

    def settled_shot(self, window, path, still=2.0):
        """A picture of the window once it holds more than a blank page and
        has not changed for `still` seconds."""
        seen = {"data": None, "since": 0.0}

        def settled():
            self.shot(window, path)
            with open(path, "rb") as f:
                data = f.read()
            now = time.monotonic()
            if data != seen["data"]:
                seen.update(data=data, since=now)
                return False
            colours = subprocess.run(["identify", "-format", "%k", path], capture_output=True, text=True, check=True)
            return now - seen["since"] >= still and int(colours.stdout) > 16

        wait_until(settled, timeout=60, interval=0.25, what="a settled window")
        return path

    def differing(self, a, b):
        """The share of pixels that differ between two pictures of one size."""
        r = subprocess.run(["compare", "-metric", "AE", "-fuzz", FUZZ, a, b, "null:"], capture_output=True, text=True)
        self.assertIn(r.returncode, (0, 1), r.stderr)
        size = subprocess.run(["identify", "-format", "%w %h", a], capture_output=True, text=True, check=True)
        width, height = map(int, size.stdout.split())
        return float(r.stderr.split()[0]) / (width * height)

    def pictures(self, path):
        """The start figure with the first launch's dialog, then without it."""
        home = Home()
        self.addCleanup(home.cleanup)
        run = Launch(self.display, home, "real", env={COMPOSITING: path})
        self.launches.append(run)
        window = run.window("Veltrisca", timeout=30)
        folder = os.environ.get("VLT_SHOTS", self.home.root)
        with_dialog = self.settled_shot(window, os.path.join(folder, f"{path}-dialog.png"))
        self.xdotool("windowactivate", "--sync", window, check=False)
        self.xdotool("key", "--clearmodifiers", "Escape")
        figure = os.path.join(folder, f"{path}-figure.png")
        wait_until(lambda: self.differing(self.shot(window, figure), with_dialog) > SAME, timeout=20,
                   what="the dialog to close")
        self.settled_shot(window, figure)
        run.kill()
        return with_dialog, figure

    def test_the_editor_looks_the_same_on_both_paths(self):
        never_dialog, never_figure = self.pictures("never")
        default_dialog, default_figure = self.pictures("default")
        self.assertLessEqual(self.differing(never_dialog, default_dialog), SAME, "the dialog differs")
        self.assertLessEqual(self.differing(never_figure, default_figure), SAME, "the start figure differs")
        # The comparison sees what a missing dialog changes.
        self.assertGreater(self.differing(never_dialog, never_figure), SAME)


if __name__ == "__main__":
    unittest.main()

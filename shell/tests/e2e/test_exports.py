"""The real editor in the program's own web view: drawing and the five exports."""

import os
import subprocess
import unittest
import xml.etree.ElementTree as ET
import zipfile

from harness import E2ETestCase


class Exports(E2ETestCase):
    def decodes(self, path):
        r = subprocess.run(["convert", path, "-format", "%w %h", "info:"], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        width, height = map(int, r.stdout.split())
        self.assertGreater(width * height, 0)

    def test_drawing_and_exports_in_the_real_web_view(self):
        run = self.launch("exports")
        result = run.result("exports", timeout=60)
        self.assertNotIn("error", result)
        self.assertGreater(result["drawn"], 10, "the start figure was not drawn")
        for name, written in result["written"].items():
            self.assertIsNone(written, f"{name}: {written}")
        folder = self.home.work

        with open(os.path.join(folder, "figure.png"), "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        self.decodes(os.path.join(folder, "figure.png"))
        with open(os.path.join(folder, "figure.jpg"), "rb") as f:
            self.assertEqual(f.read(2), b"\xff\xd8")
        self.decodes(os.path.join(folder, "figure.jpg"))

        svg = ET.parse(os.path.join(folder, "figure.svg")).getroot()
        self.assertEqual(svg.tag, "{http://www.w3.org/2000/svg}svg")

        with zipfile.ZipFile(os.path.join(folder, "figure.odg")) as odg:
            first = odg.infolist()[0]
            self.assertEqual((first.filename, first.compress_type), ("mimetype", zipfile.ZIP_STORED))
            self.assertEqual(odg.read("mimetype"), b"application/vnd.oasis.opendocument.graphics")
            ET.fromstring(odg.read("META-INF/manifest.xml"))
            ET.fromstring(odg.read("content.xml"))

        with open(os.path.join(folder, "figure.html"), encoding="utf-8") as f:
            page = f.read()
        self.assertIn("<svg", page)


if __name__ == "__main__":
    unittest.main()

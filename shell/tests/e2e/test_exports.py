"""The real editor in the program's own web view: drawing and the five exports."""

import os
import unittest

from harness import E2ETestCase, check_exports


class Exports(E2ETestCase):
    def test_drawing_and_exports_in_the_real_web_view(self):
        run = self.launch("exports")
        result = run.result("exports", timeout=60)
        self.assertNotIn("error", result)
        self.assertGreater(result["drawn"], 10, "the start figure was not drawn")
        for name, written in result["written"].items():
            self.assertIsNone(written, f"{name}: {written}")
        folder = self.home.work
        check_exports(self, {kind: os.path.join(folder, "figure." + kind) for kind in ("png", "jpg", "svg", "odg", "html")})


if __name__ == "__main__":
    unittest.main()

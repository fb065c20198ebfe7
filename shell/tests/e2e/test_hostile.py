"""What a page sends that no page of the program would: bodies nested
thousands deep, bytes after a NUL, a title of 17 MB, downloads, log records
that try to forge lines. The program answers each, or refuses it, and stays."""

import os
import re
import subprocess
import unittest

from harness import E2ETestCase, wait_until

STAMP = re.compile(r"^\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[")


class Hostile(E2ETestCase):
    def run_scenario(self, name, *args):
        with open(os.path.join(self.home.work, "scenario.txt"), "w", encoding="utf-8") as f:
            f.write(name)
        run = self.launch("hostile", *args)
        out = run.result(name)
        self.assertNotIn("error", out)
        return run, out

    def log_lines(self):
        with open(os.path.join(self.home.work, "hostile.log"), encoding="utf-8") as f:
            return f.read().splitlines()

    def test_nesting_is_bounded(self):
        run, out = self.run_scenario("nesting")
        self.assertEqual(out["deepest"], {"ok": True, "text": "null"}, "512 levels, the object included")
        too_deep = {"ok": False, "text": "invalid arguments for `event:emit`: JSON nested deeper than 512 levels"}
        self.assertEqual(out["tooDeep"], too_deep)
        self.assertEqual(out["attack"], too_deep)
        self.assertEqual(out["inObject"],
                         {"ok": False, "text": "invalid arguments for `log:log`: JSON nested deeper than 512 levels"})
        self.assertEqual(out["platform"], "linux")
        self.assertIsNone(run.proc.poll(), "the program is still running")

    def test_bytes_after_a_nul_are_refused(self):
        _, out = self.run_scenario("nul")
        self.assertEqual(out["service"], {
            "ok": False, "text": "invalid arguments for `event:listen`: expected a JSON object, found a NUL byte at offset 13"})
        self.assertEqual(out["serviceArgs"], {
            "ok": False, "text": "invalid arguments for `log:log`: expected a JSON object, found a NUL byte at offset 25"})
        self.assertEqual(out["command"], {
            "ok": False,
            "text": "invalid args `message` for command `shell_log`: invalid JSON: syntax error at offset 15, expected a map"})
        self.assertEqual(out["clean"], {"ok": True, "text": "null"})

    def test_blob_bodies_are_answered(self):
        run, out = self.run_scenario("bodies")
        read = {"ok": True, "text": "null"}
        not_json = {"ok": False, "text": "invalid arguments for `log:log`: expected a JSON object"}
        refused = {"thrown": "TypeError: a Blob, File or FormData with files cannot be sent to the shell's channel"}
        for kind, expected in [
            ("blob", read),
            ("typedBlob", read),
            ("file", read),
            ("request", read),
            ("formWithBlob", refused),
            ("search", not_json),
            ("bytes", read),
            ("xhr", refused),
        ]:
            with self.subTest(kind):
                self.assertEqual(out[kind], expected)
        self.assertEqual(out["platform"], "linux")
        self.assertIsNone(run.proc.poll(), "the program is still running")

    # The page script keeps blob bodies away from the channel, but a fresh
    # frame's own fetch runs before any script of ours can be in it, and the
    # engine (WebKitGTK 2.50) ends the program when the shell asks for such
    # a body. This passes once the body can be read in every frame.
    @unittest.expectedFailure
    def test_blob_body_from_a_fresh_frame(self):
        run, out = self.run_scenario("frameBody")
        self.assertEqual(out, {"ok": True, "text": "null", "platform": "linux"})
        self.assertIsNone(run.proc.poll(), "the program is still running")

    def test_a_huge_title_is_cut(self):
        run, out = self.run_scenario("title")
        self.assertEqual(out["platform"], "linux")
        window = run.window()
        name = subprocess.run(["xdotool", "getwindowname", window], env=self.display.env, capture_output=True,
                              text=True, encoding="utf-8").stdout.rstrip("\n")
        self.assertEqual(name, "é" * 4096, "cut to 4,096 characters, none of them split")
        self.assertIsNone(run.proc.poll(), "the program is still running")

    def test_downloads_are_refused_and_logged(self):
        run, _ = self.run_scenario("download", "--log", "hostile.log")

        def refused():
            lines = [line for line in self.log_lines() if "[WARN]" in line and "téléchargement refusé" in line]
            return lines if len(lines) >= 3 else None

        lines = wait_until(refused, timeout=10, what="three refused downloads in the log")
        for what in ("blob:vlt://localhost/", "data:application/octet-stream", "vlt://localhost/index.html"):
            self.assertTrue(any(what in line for line in lines), (what, lines))
        kept = [os.path.join(d, f) for d, _, files in os.walk(self.home.root) for f in files if f.startswith("from-")]
        self.assertEqual(kept, [], "nothing was downloaded")
        self.assertIsNone(run.proc.poll())

    def test_log_records_cannot_forge_lines(self):
        run, _ = self.run_scenario("log", "--log", "hostile.log")
        lines = wait_until(lambda: [line for line in self.log_lines() if "second" in line] and self.log_lines(),
                           timeout=10, what="the records")
        records = [line for line in lines if "[webview" in line]
        self.assertEqual(len(records), 2, lines)
        self.assertTrue(all(STAMP.match(line) for line in lines), lines)
        self.assertRegex(records[0], r"\]\[webview::x\.js%5D\[ERROR%5D fake\]\[ERROR\] "
                         r"first\\n\[2030-01-01\]\[00:00:00\]\[updater\]\[ERROR\] forged\\\\n$")
        self.assertFalse(any(line.startswith("[2030-01-01]") for line in lines))


if __name__ == "__main__":
    unittest.main()

"""The program in a real window: start page, policy, window, storage, close."""

import base64
import hashlib
import json
import os
import subprocess
import unittest

from harness import BUILD_DIR, E2ETestCase, wait_until

SHELL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def configured_csp():
    with open(os.path.join(SHELL, "config", "app.json"), encoding="utf-8") as f:
        return json.load(f)["app"]["security"]["csp"]


def script_sources(folder):
    """The sources the archive step gives every page: one per script file,
    its text with CR LF read as LF, sorted."""
    sources = set()
    for root, _, files in os.walk(folder):
        for name in files:
            if name.endswith(".js"):
                with open(os.path.join(root, name), "rb") as f:
                    digest = hashlib.sha256(f.read().replace(b"\r\n", b"\n")).digest()
                sources.add("'sha256-" + base64.b64encode(digest).decode() + "'")
    return sorted(sources)


def directives(policy):
    return {d.split()[0]: d.split()[1:] for d in (p.strip() for p in policy.split(";")) if d}


class StartPage(E2ETestCase):
    def test_start_page_policy_window_storage_and_close(self):
        run = self.launch("basic")
        start = run.result("start")
        self.assertNotIn("error", start)
        self.assertEqual(start["href"], "vlt://localhost/index.html")
        self.assertTrue(start["moduleRan"])
        # The page's own inline script runs, by its page source; a script
        # without a hash source does not.
        self.assertTrue(start["inlineRan"])
        self.assertFalse(start["injectedRan"], "a script without a hash source ran")
        self.assertEqual(start["platform"], "linux")
        self.assertTrue(start["type"].startswith("text/html"))

        # The policy as computed: the configured one, its script-src completed
        # by the sources of every script file of the archive.
        got = directives(start["csp"])
        want = directives(configured_csp())
        staged = os.path.join(BUILD_DIR, "e2e-fronts", "basic")
        inline = "window.inlineRan = true;"
        page_source = "'sha256-" + base64.b64encode(hashlib.sha256(inline.encode()).digest()).decode() + "'"
        want["script-src"] = want["script-src"] + script_sources(staged) + [page_source]
        self.assertEqual(got, want)

        window = run.window("Veltrisca")
        x, y, width, height = self.geometry(window)
        self.assertEqual((width, height), (800, 600))
        hints = subprocess.run(["xprop", "-id", window, "WM_NORMAL_HINTS"], env=self.display.env,
                               capture_output=True, text=True).stdout
        self.assertIn("minimum size: 600 by 500", hints)
        # A person cannot make it smaller than its minimum.
        self.xdotool("windowsize", window, 300, 200)
        wait_until(lambda: self.geometry(window)[2:] != (800, 600), timeout=5, what="resize")
        self.assertEqual(self.geometry(window)[2:], (600, 500))

        self.close_window(window)
        self.assertEqual(run.wait(), 0, run.errors())

        # Local storage survives the restart.
        again = self.launch("basic")
        self.assertEqual(again.result("start")["previous"], start["stored"])
        self.close_window(again.window("Veltrisca"))
        self.assertEqual(again.wait(), 0)

    def test_two_new_instances_run_side_by_side_and_keep_local_storage(self):
        first = self.launch("basic", "--new-instance")
        one = first.result("start")
        second = self.launch("basic", "--new-instance")
        two = second.result("start")
        self.assertNotIn("error", two)
        windows = [first.window(), second.window()]
        self.assertNotEqual(windows[0], windows[1])
        self.close_window(windows[0])
        self.assertEqual(first.wait(), 0)
        self.assertIsNone(second.proc.poll(), "closing one instance ended the other")
        self.close_window(windows[1])
        self.assertEqual(second.wait(), 0)
        third = self.launch("basic")
        self.assertIn(third.result("start")["previous"], (one["stored"], two["stored"]))

    def test_a_stuck_page_cannot_keep_its_window_open(self):
        # The page takes the close request and then stops answering: a person
        # who presses close again gets the window closed once the engine sees
        # that the page no longer responds.
        run = self.launch("hang")
        run.result("listening")
        window = run.window("Veltrisca")

        def closed():
            self.close_window(window)
            try:
                return run.proc.wait(1) == 0
            except subprocess.TimeoutExpired:
                return False

        wait_until(closed, timeout=30, interval=0, what="the window to close")


if __name__ == "__main__":
    unittest.main()

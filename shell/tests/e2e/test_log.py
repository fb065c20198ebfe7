"""The log options of the real program, usable and unusable."""

import os
import unittest

from harness import E2ETestCase, wait_until


class LogFiles(E2ETestCase):
    def started(self, run):
        self.assertNotIn("error", run.result("start"))

    def test_named_file_relative_to_the_working_folder(self):
        run = self.launch("basic", "--log", "veltrisca-test.log")
        self.started(run)
        self.assertTrue(os.path.isfile(os.path.join(self.home.work, "veltrisca-test.log")))

    def test_debug_file_in_the_temporary_folder(self):
        run = self.launch("basic", "--debug")
        self.started(run)
        self.assertTrue(os.path.isfile(os.path.join(self.home.env()["TMPDIR"], "veltrisca.log")))

    def test_unusable_named_file_is_reported_and_the_program_starts(self):
        blocker = os.path.join(self.home.root, "a-file")
        open(blocker, "w").close()
        path = os.path.join(blocker, "x.log")
        run = self.launch("basic", "--log=" + path)
        self.started(run)
        wait_until(lambda: "--log" in run.errors(), timeout=5, what="the message")
        self.assertIn(f"--log : impossible d'ouvrir {path} (Not a directory (os error 20)), le journal est désactivé\n",
                      run.errors())

    def test_no_usable_debug_folder_is_reported_and_the_program_starts(self):
        blocker = os.path.join(self.home.root, "a-file")
        open(blocker, "w").close()
        env = {"TMPDIR": os.path.join(blocker, "tmp"), "HOME": os.path.join(blocker, "home")}
        run = self.launch("basic", "--debug", env=env)
        self.started(run)
        self.assertIn("--debug : aucun dossier utilisable pour le journal, il est désactivé\n", run.errors())


if __name__ == "__main__":
    unittest.main()

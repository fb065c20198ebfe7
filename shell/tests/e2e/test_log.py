"""The log options of the real program, usable and unusable."""

import os
import stat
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

    def test_a_fifo_as_the_named_file_is_refused_and_the_program_starts(self):
        # No reader ever comes: an open that waited for one would never return.
        fifo = os.path.join(self.home.root, "log.fifo")
        os.mkfifo(fifo)
        run = self.launch("basic", "--log", fifo)
        self.started(run)
        self.assertIn(f"--log : impossible d'ouvrir {fifo} (No such device or address (os error 6)), "
                      "le journal est désactivé\n", run.errors())

    def test_a_fifo_in_place_of_the_debug_file_is_passed_over(self):
        tmp = self.home.env()["TMPDIR"]
        os.makedirs(tmp, exist_ok=True)
        fifo = os.path.join(tmp, "veltrisca.log")
        os.mkfifo(fifo)
        run = self.launch("basic", "--debug")
        self.started(run)
        self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))
        debug_file = os.path.join(self.home.root, "veltrisca.log")
        self.assertTrue(os.path.isfile(debug_file), "the next folder holds the debug file")
        self.assertEqual(stat.S_IMODE(os.stat(debug_file).st_mode), 0o600)


if __name__ == "__main__":
    unittest.main()

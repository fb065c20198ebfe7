"""File commands of the built program where only the real channel shows the
fault: a FIFO that is never read, and a file too large for the page."""

import json
import os
import unittest

from harness import E2ETestCase

# What read_figure hands over at most (kMaxReadBytes).
READ_LIMIT = 256 * 1024 * 1024


class FileCommands(E2ETestCase):
    def run_plan(self, plan, timeout=60):
        with open(os.path.join(self.home.work, "plan.json"), "w") as f:
            json.dump(plan, f)
        report = self.launch("files").result("report", timeout=timeout)
        self.assertNotIn("error", report)
        return report

    def test_a_fifo_that_is_never_read_holds_no_worker_for_long_and_no_asset(self):
        fifo = os.path.join(self.home.work, "fifo")
        os.mkfifo(fifo)
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)  # never reads
        self.addCleanup(os.close, reader)
        # More saves than the file commands have workers, each more than the
        # pipe holds.
        calls = (os.cpu_count() or 2) + 2
        report = self.run_plan({"fifo": {"calls": calls, "bytes": 262144}})
        self.assertEqual(report["asset"], {"ok": True, "value": "served while the file commands wait\n",
                                           "at": report["asset"]["at"]})
        saves = report["saves"]
        self.assertEqual(len(saves), calls)
        self.assertLess(report["asset"]["at"], min(s["at"] for s in saves),
                        "the asset waited for the file commands")
        for save in saves:
            self.assertFalse(save["ok"], save)
            self.assertRegex(save["error"],
                             r"^the target is not a regular file and took only \d+ of 262144 bytes in 5 seconds$")

    def test_a_file_one_byte_over_the_limit_is_refused_at_once(self):
        with open(os.path.join(self.home.work, "big.bin"), "wb") as f:
            f.truncate(READ_LIMIT + 1)  # sparse: nothing is written
        report = self.run_plan({"big": True})
        self.assertEqual(report["size"]["value"], READ_LIMIT + 1)
        self.assertEqual(report["read"]["ok"], False)
        self.assertEqual(report["read"]["error"],
                         f"the file is too large to read (more than {READ_LIMIT} bytes)")


if __name__ == "__main__":
    unittest.main()

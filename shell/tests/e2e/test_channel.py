"""The ten commands through the real channel, from two windows, and events."""

import os
import unittest

from harness import E2ETestCase

# (command, expected) in the order of fronts/channel/calls.js: ("ok", value)
# or ("error", text); PREFIX stands for the window's file prefix.
EXPECTED = [
    ("ok", "linux"),
    ("ok", "linux"),
    ("ok", None),
    ("error", "invalid args `message` for command `shell_log`: invalid type: integer `5`, expected a string"),
    ("error", "invalid args `path` for command `read_figure`: command read_figure missing required key path"),
    ("error", "Command Read_figure not found"),
    ("error", "Command read_figure  not found"),
    ("error", "Command  not found"),
    ("error", "invalid args `path` for command `file_size`: invalid type: map, expected a string"),
    ("error", "invalid args `path` for command `save_figure`: command save_figure missing required key path"),
    ("error", "invalid args `bytes` for command `save_figure`: invalid value: integer `256`, expected u8"),
    ("error", "invalid args `bytes` for command `save_figure`: invalid value: integer `-1`, expected u8"),
    ("error", "invalid args `bytes` for command `save_figure`: invalid type: floating point `1.5`, expected u8"),
    ("error", "invalid args `bytes` for command `save_figure`: invalid type: string \"AQI=\", expected a sequence"),
    ("ok", None),
    ("ok", [0xC3, 0xA9]),
    ("ok", 2),
    ("ok", None),
    ("ok", [0, 1, 127, 128, 255]),
    ("ok", None),
    ("ok", [0x41]),
    ("error", "Invalid padding"),
    ("ok", [0x41]),
    ("error", "No such file or directory (os error 2)"),
    ("error", "Is a directory (os error 21)"),
    ("error", "cannot use a URL to load files on desktop and iOS"),
    ("ok", "carré.vtj"),
    ("ok", "a b.vtj"),
    ("ok", "primary%3Afigs%2Fa.vtj"),
    ("ok", ""),
    ("ok", []),
]


class Channel(E2ETestCase):
    def check_calls(self, calls):
        self.assertEqual(len(calls), len(EXPECTED))
        for got, (kind, value) in zip(calls, EXPECTED):
            with self.subTest(command=got["name"], expected=value):
                if kind == "ok":
                    self.assertTrue(got["ok"], got)
                    self.assertEqual(got["value"], value)
                else:
                    self.assertFalse(got["ok"], got)
                    self.assertEqual(got["kind"], "string")  # a plain string, not an Error
                    self.assertEqual(got["error"], value)
                if "asJson" in got:  # the binary forms answer as the JSON form does
                    self.assertEqual({k: v for k, v in got.items() if k not in ("name", "asJson")}, got["asJson"])

    def check_saved(self, name):
        """The save in the binary form and the one in the JSON form wrote the same bytes."""
        for path in (name, name + "-json"):
            with open(os.path.join(self.home.work, path), "rb") as f:
                self.assertEqual(f.read(), bytes([0, 1, 127, 128, 255]), path)

    def test_commands_from_two_windows_and_an_event(self):
        run = self.launch("channel")
        main = run.result("main")
        self.assertNotIn("error", main)
        self.check_calls(main["calls"])
        self.assertEqual(main["got"], main["sent"])
        self.assertIsNone(main["second"])
        with open(os.path.join(self.home.work, "main-t.txt"), "rb") as f:
            self.assertEqual(f.read(), "é".encode())
        self.check_saved("main-f.vtj")

        second = run.result("second")
        self.assertNotIn("error", second)
        self.check_calls(second["calls"])
        self.check_saved("second-f.vtj")
        self.assertFalse(second["service"]["ok"], "a window without permissions changed its title")


if __name__ == "__main__":
    unittest.main()

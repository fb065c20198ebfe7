"""The editor as a desktop program across its starts: the first-launch
information, the language and the options kept for the next start, the
help window, a new instance, and the update journal in the log file."""

import os
import re
import time
import unittest

from harness import find, nodes, shows, wait_until
from realprogram import FIRST_LAUNCH, NOT_AGAIN, RealProgramCase, UsedHomeCase

LOG_LINE = re.compile(r"^\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[webview(::[^\]]*)?\]\[(ERROR|WARN|INFO|DEBUG)\] (.*)$")


class Starts(RealProgramCase):
    def box(self, run, name):
        return wait_until(lambda: find(self.screen(run), role="check box", name=name), 10, what=f"the box {name!r}")

    def checked(self, run, name):
        return "checked" in self.box(run, name).get("states", [])

    def tick(self, run, name, value):
        if self.checked(run, name) != value:
            self.click(self.box(run, name))
            wait_until(lambda: self.checked(run, name) == value, 10, what=f"the box {name!r} at {value}")

    def closes(self, run):
        self.close(run.main)
        self.assertEqual(run.wait(), 0, run.errors())

    def test_first_launch_then_language_and_options_kept_across_starts(self):
        # First launch: the information comes; closed without its box, it comes back.
        run = self.start(editor=False)
        self.seen(run, 30, role="dialog", name=FIRST_LAUNCH)
        self.assertFalse(self.checked(run, NOT_AGAIN))
        self.press(run, "OK")
        self.tool_bar(run)
        self.closes(run)

        run = self.start(editor=False)
        self.seen(run, 30, role="dialog", name=FIRST_LAUNCH)
        self.tick(run, NOT_AGAIN, True)
        self.press(run, "OK")
        self.tool_bar(run)

        # German, chosen in the language dialog; two options changed.
        self.tool(run, "Langue")
        self.seen(run, role="dialog", name="Langue")
        self.choose(run, "Deutsch")
        self.press(run, "OK")
        self.seen(run, role="push button", name="Neue Figur")
        self.tool(run, "Optionen")
        self.seen(run, role="dialog", name="Optionen")
        self.tick(run, "Lesehilfe-Anzeige", True)
        self.tick(run, "Punkt als Dezimaltrennzeichen", False)
        self.press(run, "OK")
        wait_until(lambda: find(self.screen(run), role="dialog") is None, 10, what="the options to close")
        self.closes(run)

        # Next start: no information, German, the options as left, German native dialogs.
        run = self.start()
        self.seen(run, role="push button", name="Neue Figur")
        self.not_seen_for(run, 2, role="dialog")
        self.tool(run, "Optionen")
        self.seen(run, role="dialog", name="Optionen")
        self.assertTrue(self.checked(run, "Lesehilfe-Anzeige"))
        self.assertFalse(self.checked(run, "Punkt als Dezimaltrennzeichen"))
        self.assertTrue(self.checked(run, "Maße automatisch anzeigen"))
        self.press(run, "Abbrechen")
        wait_until(lambda: find(self.screen(run), role="dialog") is None, 10, what="the options to close")
        self.key(run, "ctrl+o")
        chooser = self.named("Eine Figur öffnen")
        self.keys(chooser, "Escape")
        self.gone(chooser)

        # F1: the help in the editor's language; again: the same window, brought forward.
        self.key(run, "F1")
        help_window = self.named("Veltrisca-Hilfe")
        page = wait_until(lambda: self.help_page(run), 20, what="the help page")
        self.assertEqual(page.get("locale", "de")[:2], "de")
        heading = next(n for n in nodes(page) if n.get("role") == "heading")
        self.assertIn("Veltrisca-Hilfe", heading.get("text") or heading.get("name"))
        self.key(run, "F1")  # from the main window, which gets the focus back first
        wait_until(lambda: self.xdotool("getactivewindow", check=False) == help_window, 10,
                   what="the help window to come forward")
        self.assertEqual([w for w in self.visible_all() if self.title_of(w) == "Veltrisca-Hilfe"], [help_window])
        self.close(help_window)
        self.gone(help_window)
        self.closes(run)

    def help_page(self, run):
        for top in self.screen(run):
            if top.get("role") == "frame" and top.get("name") == "Veltrisca-Hilfe":
                doc = next((n for n in nodes(top) if n.get("role") == "document web"), None)
                if doc and any(n.get("role") == "heading" for n in nodes(doc)):
                    return doc
        return None

    def choose(self, run, option):
        """A choice of the dialog's drop-down list, in the pop-up that a click opens."""
        self.click(self.seen(run, role="combo box"))

        def item():
            for top in self.screen(run):
                if top.get("role") == "window":
                    hit = find(top, role="table cell", name=option)
                    if hit and shows(hit):
                        return hit
            return None

        self.click(wait_until(item, 10, interval=0.2, what=f"{option} in the pop-up"))
        wait_until(lambda: "selected" in (find(find(self.screen(run), role="combo box") or {}, role="menu item",
                                               name=option) or {}).get("states", []), 10, what=f"{option} chosen")


class Instances(UsedHomeCase):
    def test_ctrl_n_starts_exactly_one_independent_instance(self):
        run = self.start()
        self.key(run, "ctrl+n")

        def others():
            found = self.xdotool("search", "--onlyvisible", "--name", "^Veltrisca$", check=False).split()
            return [w for w in found if w != run.main]

        second = wait_until(others, 30, what="a second window")
        pid = int(self.xdotool("getwindowpid", second[0]))
        self.addCleanup(lambda: _kill(pid))
        self.assertNotEqual(pid, run.proc.pid)
        self.not_more_for(others, 1, 2)

        # Ctrl+Alt+N: the editor's new figure and a new instance, each once.
        self.key(run, "ctrl+alt+n")
        third = wait_until(lambda: [w for w in others() if w != second[0]], 30, what="a third window")
        third_pid = int(self.xdotool("getwindowpid", third[0]))
        self.addCleanup(lambda: _kill(third_pid))
        self.seen(run, role="dialog", name="Nouvelle figure")
        self.assertEqual(len([n for n in nodes(self.screen(run)) if n.get("role") == "dialog"]), 1)
        self.not_more_for(others, 2, 2)
        self.press(run, "Annuler")

        # Its own process: the first one ends, the second stays.
        self.close(run.main)
        self.assertEqual(run.wait(), 0, run.errors())
        self.assertIn(second[0], self.visible_all())
        os.kill(pid, 0)

    def not_more_for(self, find_windows, count, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.assertEqual(len(find_windows()), count, "more than one new instance")
            time.sleep(0.2)


class UpdateJournal(UsedHomeCase):
    def test_the_failed_update_check_is_written_to_the_log_file(self):
        log = self.path("journal.log")
        run = self.start("--log", log)

        def failure():
            try:
                with open(log, encoding="utf-8") as f:
                    lines = f.read().splitlines()
            except FileNotFoundError:
                return None
            return lines if any("[updater] échec de la vérification : " in line for line in lines) else None

        lines = wait_until(failure, 30, what="the update check's failure in the log")
        records = [(m.group(2), m.group(3)) for m in map(LOG_LINE.match, lines) if m and "[updater]" in m.group(3)]
        self.assertEqual(records[0], ("INFO", "[updater] début de la vérification des mises à jour"))
        level, message = next(r for r in records if "échec" in r[1])
        self.assertEqual(level, "ERROR")
        self.assertTrue(message.startswith("[updater] échec de la vérification : ") and
                        len(message) > len("[updater] échec de la vérification : "), message)
        self.close(run.main)
        self.assertEqual(run.wait(), 0, run.errors())


def _kill(pid):
    try:
        os.kill(pid, 9)
    except ProcessLookupError:
        pass


if __name__ == "__main__":
    unittest.main()

"""The window shell's services in the real program, driven as a person
would: title, help window and permissions, close request, window state
across runs, the native dialogs, a native file drop, and relaunch."""

import json
import os
import signal
import subprocess
import unittest

from harness import E2ETestCase, WithDragSource, wait_until

IDENTIFIER = "io.veltrisca.Veltrisca"


class ServicesCase(E2ETestCase):
    def start(self, name, *args, env=None):
        with open(os.path.join(self.home.work, "scenario.json"), "w", encoding="utf-8") as f:
            json.dump(dict(name=name, work=self.home.work), f)
        return self.launch("services", *args, env=env)

    def report(self, name, timeout=30.0):
        """A page's report, whichever process wrote it."""
        path = os.path.join(self.home.work, name + ".json")

        def ready():
            try:
                with open(path, encoding="utf-8") as f:
                    return [json.load(f)]
            except (FileNotFoundError, json.JSONDecodeError):
                return None

        return wait_until(ready, timeout, what=f"{name}.json")[0]

    def signal(self, name):
        with open(os.path.join(self.home.work, name + ".json"), "w", encoding="utf-8") as f:
            f.write("{}")

    def state_file(self):
        return os.path.join(self.home.root, "config", IDENTIFIER, ".window-state.json")


class WindowsAndPermissions(ServicesCase):
    def test_title_help_window_refusals_and_close_request(self):
        log_path = os.path.join(self.home.root, "page.log")
        run = self.start("windows", "--log", log_path)
        out = run.result("windows")
        self.assertNotIn("error", out)
        self.assertEqual(out["label"], "main")
        self.assertTrue(out["title"]["ok"], out["title"])
        main = self.named("Titre depuis la page")

        refused = {k: (v["ok"], v.get("error"), v.get("kind")) for k, v in out["bad"].items()}
        self.assertEqual(refused, {
            "unknownKey": (False, "Command dialog:nothing not found", "string"),
            "notProvided": (False, "`menu:new` is not provided by this shell", "string"),
            "titleKind": (False, "invalid argument `title` for `window:set_title`: expected a text", "string"),
            "noWindow": (False, "no window labelled `personne`", "string"),
            "messageKind": (False, "invalid argument `message` for `dialog:message`: expected a text", "string"),
            "notAnObject": (False, "invalid arguments for `dialog:open`: expected a JSON object", "string"),
            "logLevel": (False, 'invalid argument `level` for `log:log`: expected a level 1 to 5 or "error", '
                                '"warn", "info", "debug", "trace"', "string"),
            "restoreNoWindow": (False, "no window labelled `personne`", "string"),
            "remotePage": (False, "invalid argument `url` for `webview:create_webview_window`: expected a page "
                                  "of the shell's own origin, like \"/aide/fr/index.html\"", "string"),
        })
        self.assertEqual(out["stateFile"], {"ok": True, "value": ".window-state.json"})
        self.assertEqual(out["appName"], {"ok": True, "value": "Veltrisca"})
        self.assertTrue(out["log"]["ok"], out["log"])

        # The help window, made, listed, shown and focused from "main".
        self.assertEqual(out["created"], {"ok": True, "value": None})
        self.assertEqual(out["again"]["error"], "a window labelled `help` already exists")
        self.assertEqual(out["list"], ["main", "help"])
        self.assertEqual(out["found"], "help")
        self.assertTrue(out["show"]["ok"] and out["focus"]["ok"], out)
        help_window = self.named("Aide de test")

        # From the help window every service is refused; a command answers.
        help_out = run.result("help")
        self.assertEqual(help_out["label"], "help")
        self.assertEqual(help_out["title"]["error"], "`window:set_title` not allowed for window `help`")
        self.assertEqual(help_out["message"]["error"], "`dialog:message` not allowed for window `help`")
        self.assertEqual(help_out["log"]["error"], "`log:log` not allowed for window `help`")
        self.assertEqual(help_out["command"], {"ok": True, "value": "linux"})
        self.assertEqual(self.named("Aide de test"), help_window)

        # The first close request is cancelled by the page, the second closes.
        self.close(main)
        self.assertEqual(run.result("close-1"), {"asked": 1})
        self.assertIn(main, self.visible_all())
        self.close(main)
        self.gone(main)
        self.assertIsNone(run.proc.poll(), "the program ended while the help window was open")
        self.close(help_window)
        self.assertEqual(run.wait(), 0, run.errors())

        with open(log_path, encoding="utf-8") as f:
            text = f.read()
        self.assertRegex(text, r"\[webview::/main\.js:\d+\]\[INFO\] une ligne de la page")


class WindowState(ServicesCase):
    def run_once(self):
        run = self.start("state")
        self.assertEqual(run.result("ready"), {"label": "main"})
        return run, run.window("Veltrisca")

    def toggle_maximized(self, window):
        """A double click on the title bar, just above the content."""
        x, y = self.client_origin(window)
        self.xdotool("mousemove", x + 100, y - 8, "click", "--repeat", "2", "--delay", "80", "1")

    def maximized(self, window):
        out = subprocess.run(["xprop", "-id", window, "_NET_WM_STATE"], env=self.display.env, capture_output=True,
                             text=True).stdout
        return "_NET_WM_STATE_MAXIMIZED_VERT" in out and "_NET_WM_STATE_MAXIMIZED_HORZ" in out

    def close_and_wait(self, run, window):
        self.close(window)
        self.assertEqual(run.wait(), 0, run.errors())

    def test_size_and_place_come_back_across_runs(self):
        run, window = self.run_once()
        first = self.geometry(window)
        self.xdotool("windowsize", window, 700, 550)
        self.xdotool("windowmove", window, 163, 121)
        wait_until(lambda: self.geometry(window)[2:] == (700, 550) and self.geometry(window)[:2] != first[:2],
                   10, what="resize and move")
        moved = wait_until(lambda: (lambda g: g if g == self.geometry(window) else None)(self.geometry(window)),
                           5, what="a settled geometry")
        self.close_and_wait(run, window)
        with open(self.state_file(), encoding="utf-8") as f:
            stored = f.read()
        main = json.loads(stored)["main"]
        self.assertEqual((main["width"], main["height"], main["maximized"]), (700, 550, False))

        for attempt in (2, 3):
            with self.subTest(run=attempt):
                run, window = self.run_once()
                wait_until(lambda: self.geometry(window) == moved, 10, what=f"restored geometry {moved}")
                self.close_and_wait(run, window)
                with open(self.state_file(), encoding="utf-8") as f:
                    self.assertEqual(f.read(), stored, "the stored state changed without a move")

        # Maximized: stored as such, with the normal size kept for later.
        run, window = self.run_once()
        wait_until(lambda: self.geometry(window) == moved, 10, what=f"restored geometry {moved}")
        self.toggle_maximized(window)
        wait_until(lambda: self.maximized(window), 10, what="maximized")
        self.close_and_wait(run, window)
        with open(self.state_file(), encoding="utf-8") as f:
            main = json.load(f)["main"]
        self.assertEqual((main["width"], main["height"], main["maximized"]), (700, 550, True))
        run, window = self.run_once()
        wait_until(lambda: self.maximized(window), 10, what="restored maximized")
        self.toggle_maximized(window)
        wait_until(lambda: not self.maximized(window) and self.geometry(window) == moved, 10,
                   what=f"the normal geometry {moved} after unmaximizing")
        self.close_and_wait(run, window)
        with open(self.state_file(), encoding="utf-8") as f:
            main = json.load(f)["main"]

        # A place on no screen is not used; the size still is.
        main.update(x=5000, y=5000)
        with open(self.state_file(), "w", encoding="utf-8") as f:
            json.dump({"main": main}, f)
        run, window = self.run_once()
        wait_until(lambda: self.geometry(window)[2:] == (700, 550), 10, what="restored size")
        x, y, _, _ = self.geometry(window)
        self.assertLess(x, 1280)
        self.assertLess(y, 1024)
        self.close_and_wait(run, window)


class Dialogs(ServicesCase):
    def test_open_save_and_message_dialogs(self):
        work = self.home.work
        for name in ("Figure.VTJ", "exists.vtj"):
            with open(os.path.join(work, name), "w") as f:
                f.write("x")
        run = self.start("dialogs", env={"GSETTINGS_BACKEND": "memory"})
        main = run.window("Veltrisca")

        # Open: a message asked meanwhile stacks on the chooser.
        chooser = self.named("Ouvrir une figure")
        stacked = self.named("Par-dessus")
        self.assertEqual(self.transient_for(stacked), int(chooser))
        self.keys(stacked, "Escape")
        self.gone(stacked)
        self.keys(chooser, "ctrl+l")
        self.type_text(chooser, os.path.join(work, "Figure.VTJ"))
        self.accept(chooser, [main, chooser])
        self.assertEqual(run.result("open"), {"stacked": "Non", "opened": os.path.join(work, "Figure.VTJ")})

        # Save: a name typed without extension gets the filter's.
        self.chooser_keys("Enregistrer typed", os.path.join(work, "dessin"), [main])
        self.assertEqual(run.result("save-typed"), {"path": os.path.join(work, "dessin.vtj")})

        # An existing name: the chooser asks before replacing.
        chooser = self.chooser_keys("Enregistrer existing", os.path.join(work, "exists.vtj"), [main])
        self.keys(self.question([main, chooser]), "Return")
        self.assertEqual(run.result("save-existing"), {"path": os.path.join(work, "exists.vtj")})

        # A completed name that exists is asked about too.
        chooser = self.chooser_keys("Enregistrer completed", os.path.join(work, "exists"), [main])
        self.keys(self.question([main, chooser]), "Return")
        self.assertEqual(run.result("save-completed"), {"path": os.path.join(work, "exists.vtj")})

        # Refusing goes back to the chooser with the completed name, whose
        # own question then comes.
        chooser = self.chooser_keys("Enregistrer completed-cancel", os.path.join(work, "exists"), [main])
        ours = self.question([main, chooser])
        self.keys(ours, "Escape")
        self.gone(ours)
        back = self.named("Enregistrer completed-cancel")
        self.accept(back, [main, back])
        self.keys(self.question([main, back]), "Return")
        self.assertEqual(run.result("save-completed-cancel"), {"path": os.path.join(work, "exists.vtj")})

        # Messages answer the label of the button used.
        self.keys(self.named("Choix 1"), "Return")
        self.keys(self.named("Choix 2"), "Escape")
        self.keys(self.named("Choix 3"), "shift+Tab", "Return")
        self.keys(self.named("Choix 4"), "Escape")
        self.assertEqual(run.result("messages")["answers"],
                         {"returnKey": "Enregistrer", "escape": "Annuler", "list": "Deux", "askNo": False})
        self.close(main)
        self.assertEqual(run.wait(), 0, run.errors())


class Drop(WithDragSource, ServicesCase):
    def test_a_file_dropped_from_another_program_reaches_the_page(self):
        path = os.path.join(self.home.work, "dossier à part", "figure déposée.vtj")
        os.makedirs(os.path.dirname(path))
        with open(path, "w") as f:
            f.write("x")
        run = self.start("drop")
        self.assertEqual(run.result("listening"), {"href": "vlt://localhost/index.html"})
        main = run.window("Veltrisca")
        self.xdotool("windowmove", "--sync", main, 40, 40, check=False)
        source_proc = subprocess.Popen([self.dragsource, path], env=self.display.env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (source_proc.kill(), source_proc.wait()))
        source = self.named("dragsource")
        self.xdotool("windowmove", "--sync", source, 1000, 300, check=False)
        wait_until(lambda: self.geometry(source)[0] >= 900, 10, what="drag source placed")
        mx, my = self.client_origin(main)

        # Over the page and back out: enter, then leave, no drop.
        self.drag(source, [(mx + 300, my + 200), (self.geometry(source)[0] + 50, self.geometry(source)[1] + 50)])
        left = run.result("leave")
        self.assertEqual([e["type"] for e in left["events"]][0], "enter")
        self.assertEqual(left["events"][-1], {"type": "leave", "paths": [], "position": None})
        self.assertNotIn("drop", [e["type"] for e in left["events"]])

        target = (mx + 321, my + 234)
        self.drag(source, [target])
        dropped = run.result("drop")
        drops = [e for e in dropped["events"] if e["type"] == "drop"]
        self.assertEqual(len(drops), 1, dropped["events"])
        self.assertEqual(drops[0]["paths"], [path])
        self.assertEqual(drops[0]["position"], {"x": 321, "y": 234})
        enter = next(e for e in dropped["events"] if e["type"] == "enter")
        self.assertEqual(enter["paths"], [path])
        # WebKit's own drag handling still runs (the page saw the drag with
        # its data), and the dropped file was not loaded in place of the page.
        self.assertTrue(any(e["type"] == "dragenter" and "text/uri-list" in e["types"] for e in dropped["dom"]),
                        dropped["dom"])
        self.assertEqual(dropped["href"], "vlt://localhost/index.html")
        self.close(main)
        self.assertEqual(run.wait(), 0, run.errors())


class Relaunch(ServicesCase):
    def test_relaunch_keeps_state_and_hands_on_the_guard(self):
        run = self.start("relaunch")
        self.assertEqual(run.result("first"), {})
        group = run.proc.pid  # the relaunched program stays in this process group
        self.addCleanup(lambda: _kill_group(group))
        window = run.window("Veltrisca")
        self.xdotool("windowsize", window, 650, 520)
        self.xdotool("windowmove", window, 211, 157)
        wait_until(lambda: self.geometry(window)[2:] == (650, 520), 10, what="resize")
        moved = wait_until(lambda: (lambda g: g if g == self.geometry(window) else None)(self.geometry(window)),
                           5, what="a settled geometry")
        self.signal("go")
        self.assertEqual(run.wait(), 0, run.errors())

        # The new process opened its window where the old one was.
        self.assertEqual(self.report("second"), {"label": "main"})
        second = self.named("Veltrisca")
        wait_until(lambda: self.geometry(second) == moved, 10, what=f"restored geometry {moved}")

        # It holds the single-instance guard: a plain launch hands over and ends.
        third = self.launch("services")
        self.assertEqual(third.wait(), 0, third.errors())
        self.assertEqual(self.visible_all(), [second])
        self.close(second)
        self.gone(second)


def _kill_group(group):
    try:
        os.killpg(group, signal.SIGKILL)
    except ProcessLookupError:
        pass


if __name__ == "__main__":
    unittest.main()

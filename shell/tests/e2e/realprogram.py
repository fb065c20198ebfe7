"""The real program (veltrisca-test: the shipped front end, a loopback
release address), driven as a person would: xdotool for the mouse and the
keys, the window manager's titles, and what a screen reader finds in the
window for the page's own dialogs, notices and buttons. The editor's texts are
the French ones unless a test changes the language."""

import os
import re
import subprocess
import time

from harness import Display, E2ETestCase, Home, find, loopback_only, matches, nodes, program_path, shows, wait_until

# The editor's own texts, in French, that the tests look for.
FIRST_LAUNCH = "Bienvenue dans Veltrisca"
NOT_AGAIN = "Ne plus afficher ce message"
AVERT_DIRTY = "La figure actuelle n’a pas été enregistrée"
SAVED = "La figure a été enregistrée"
CONFIRM_QUIT = "La figure actuelle n’a pas été sauvegardée. Voulez-vous quitter sans enregistrer ?"
ADD_PROTO = "Ce fichier est une construction Veltrisca, il ne peut pas être ouvert comme une figure."
NATIVE_ROLES = {"alert", "dialog", "file chooser"}


class RealProgramCase(E2ETestCase):
    """One display with a screen reader's view for the module's tests."""

    @classmethod
    def setUpClass(cls):
        cls.display = Display(accessible=True).start()

    def start(self, *args, read_only=None, first_launch=False, cwd=None, editor=True, program=None, prefix=()):
        """Starts the program (or `program`, a copy of it, after `prefix`: see
        Launch) and waits for its editor (editor=False: for its window only,
        when a dialog is expected at once); on a first launch the information
        that comes with it is closed with OK."""
        run = self.launch("real", *args, read_only=read_only, cwd=cwd, program=program, prefix=prefix)
        run.main = run.window()
        if first_launch:
            self.seen(run, 30, role="dialog", name=FIRST_LAUNCH)
            self.press(run, "OK")
        if editor:
            self.tool_bar(run)
        return run

    def tool_bar(self, run, timeout=30.0):
        return self.seen(run, timeout, role="tool bar")

    def tool(self, run, name):
        """A button of the top bar, clicked."""
        self.click(wait_until(lambda: find(self.tool_bar(run), name=name), 10, what=f"tool {name}"))

    def drawing_origin(self, run):
        """Where the drawing starts on the screen: below the top bar."""
        x, y, _, h = self.tool_bar(run)["box"]
        return x, y + h

    def click_drawing(self, run, x, y):
        ox, oy = self.drawing_origin(run)
        self.click_at(ox + x, oy + y)

    def add_point(self, run, x, y):
        """A free point at (x, y) of the drawing: the figure has a change."""
        self.tool(run, "Point libre")
        self.click_drawing(run, x, y)

    def key(self, run, *keys):
        self.keys(run.main, *keys)

    def title(self, run, title, timeout=20.0):
        wait_until(lambda: self.title_of(run.main) == title, timeout,
                   what=f"the title {title!r} (it is {self.title_of(run.main)!r})")

    def page_dialog(self, run, text, timeout=20.0):
        """The editor's dialog that shows text, once it is on the screen."""
        def look():
            for n in nodes(self.screen(run)):
                if n.get("role") == "dialog" and shows(n) and any(text in m.get("text", "") for m in nodes(n)):
                    return n
            return None

        return wait_until(look, timeout, interval=0.2, what=f"a dialog saying {text!r}")

    def answer(self, run, dialog, button):
        """Clicks the dialog's button, and again, as a person would, while the
        dialog stays (a window that was just raised may not take the first)."""
        def same(n):
            return (n.get("role"), n.get("name")) == (dialog.get("role"), dialog.get("name")) and shows(n) \
                and self.texts_of(n) == self.texts_of(dialog)

        current = dialog
        for _ in range(3):
            node = find(current, role="push button", name=button)
            if node is None:
                raise AssertionError(f"no button {button!r} in {dialog.get('name')!r}")
            self.click(node)
            try:
                return wait_until(lambda: not any(same(n) for n in nodes(self.screen(run))), 5, interval=0.2)
            except AssertionError:
                current = next((n for n in nodes(self.screen(run)) if same(n)), current)
        raise AssertionError(f"the dialog {dialog.get('name')!r} did not take {button!r}")

    def notice(self, run, text, timeout=20.0):
        """A notice (toast) whose text holds text; returns all of its text."""
        def look():
            for n in nodes(self.screen(run)):
                if text in n.get("text", "") and shows(n):
                    return n["text"]
            return None

        return wait_until(look, timeout, interval=0.2, what=f"a notice saying {text!r}")

    def native(self, run, timeout=20.0, **match):
        """A window of the toolkit's own (a question, a chooser) that matches."""
        seen = []

        def look():
            seen[:] = self.screen(run)
            for top in seen:
                if top.get("role") in NATIVE_ROLES and matches(top, **match) and shows(top):
                    return top
            return None

        try:
            return wait_until(look, timeout, interval=0.2, what=f"a native dialog {match}")
        except AssertionError as e:
            tops = [(t.get("role"), t.get("name"), t.get("states")) for t in seen]
            raise AssertionError(f"{e}; the windows are {tops}") from None

    def proposed(self, run, name):
        """The save chooser proposes name in its name field."""
        wait_until(lambda: any(n.get("role") == "text" and n.get("text") == name
                               for top in self.screen(run) if top.get("role") == "file chooser" for n in nodes(top)),
                   10, interval=0.2, what=f"the chooser to propose {name!r}")

    def texts_of(self, node):
        return [n.get("text") or n.get("name") for n in nodes(node) if n.get("text") or n.get("name")]

    def no_native_for(self, run, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            tops = [t for t in self.screen(run) if t.get("role") in NATIVE_ROLES and shows(t)]
            if tops:
                raise AssertionError(f"unexpected native dialog {tops[0].get('role')} {tops[0].get('name')!r}")
            time.sleep(0.2)

    def second_launch(self, *args, cwd=None):
        """A plain launch while the program runs: it hands over and ends with 0."""
        env = dict(self.display.env, **self.home.env())
        r = subprocess.run(loopback_only([program_path("real"), *args]), cwd=cwd or self.home.work, env=env,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))

    def file_changed(self, path, before, timeout=20.0):
        """The file's bytes once they differ from before (None: once it exists)."""
        def read():
            try:
                with open(path, "rb") as f:
                    data = f.read()
            except FileNotFoundError:
                return None
            return data if data and data != before else None

        return wait_until(read, timeout, what=f"{os.path.basename(path)} to be written")


class UsedHomeCase(RealProgramCase):
    """The tests of a class share one home whose first-launch information
    was already closed for good, as for a person who has used the program:
    each test then finds the editor alone. Each test has a folder of its own
    for its files."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.used_home = Home()
        try:
            cls._season()
        except BaseException:
            cls.used_home.cleanup()
            cls.display.stop()
            raise

    @classmethod
    def _season(cls):
        case = cls("run")
        case.home, case.launches = cls.used_home, []
        try:
            run = case.launch("real")
            run.main = run.window()
            case.seen(run, 30, role="dialog", name=FIRST_LAUNCH)
            case.click(case.seen(run, role="check box", name=NOT_AGAIN))
            wait_until(lambda: "checked" in (find(case.screen(run), role="check box", name=NOT_AGAIN) or {})
                       .get("states", []), 10, what="the box ticked")
            case.press(run, "OK")
            case.tool_bar(run)
            case.close(run.main)
            if run.wait() != 0:
                raise AssertionError(run.errors())
        finally:
            case._kill_all()

    @classmethod
    def tearDownClass(cls):
        cls.used_home.cleanup()
        super().tearDownClass()

    def setUp(self):
        self.home = self.used_home
        self.launches = []
        self.addCleanup(self._kill_all)
        self.folder = os.path.join(self.home.root, re.sub(r"\W", "_", self.id().rsplit(".", 1)[-1]))
        os.makedirs(self.folder)

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

"""The editor as a desktop program: files named on the command line or by a
second launch, the native open and save dialogs, the Save icon's question,
the keys, a file that may not be written, the five exports, and the question
before the window closes on unsaved changes."""

import os
import unittest

from harness import check_exports, find, nodes, wait_until
from realprogram import ADD_PROTO, AVERT_DIRTY, CONFIRM_QUIT, SAVED, UsedHomeCase
from vtj import construction_bytes, figure_bytes, read_construction, read_figure

POINTS_A = [("A", 100.0, 100.0)]
POINTS_B = [("B", 200.0, 150.0), ("C", 260.0, 180.0)]
MILIEU = [("P", 10.0, 10.0), ("Q", 50.0, 10.0), ("M", 30.0, 10.0)]


def names(figure):
    return [o["nom"] for o in figure["objects"]]


def points(figure):
    return [(o["nom"], o["x"], o["y"]) for o in figure["objects"] if o["cls"] == "CPointLibre"]


class OpenedFiles(UsedHomeCase):
    def test_the_last_figure_opens_then_the_construction_is_offered_and_saved_with_it(self):
        for name, data in [("a.vtj", figure_bytes(POINTS_A)), ("b.vtj", figure_bytes(POINTS_B)),
                           ("c.vtc", construction_bytes("milieu", MILIEU))]:
            self.write(name, data)
        run = self.start("a.vtj", "b.vtj", "c.vtc", cwd=self.folder, editor=False)
        self.title(run, "Veltrisca - b.vtj")
        offer = self.page_dialog(run, ADD_PROTO)
        self.answer(run, offer, "Oui")
        wait_until(lambda: find(self.screen(run), role="dialog") is None, 10, what="the question to close")
        before = self.read(self.path("b.vtj"))
        self.key(run, "ctrl+s")
        saved = read_figure(self.file_changed(self.path("b.vtj"), before))
        self.assertEqual([c["nom"] for c in saved["constructions"]], ["milieu"])
        self.assertEqual(points(saved), POINTS_B)
        self.notice(run, SAVED)
        self.assertEqual(self.title_of(run.main), "Veltrisca - b.vtj")

        # The construction, saved on its own through its dialog and the native chooser.
        self.tool(run, "Enregistrer une construction")
        self.seen(run, role="dialog", name="Enregistrer une construction")
        self.press(run, "OK")
        self.named("Enregistrer la construction")
        self.proposed(run, "milieu.vtc")
        self.chooser_keys("Enregistrer la construction", self.path("copie.vtc"), [run.main])
        copy = read_construction(self.file_changed(self.path("copie.vtc"), None))
        self.assertEqual((copy["nom"], [(o["nom"], o["x"], o["y"]) for o in copy["liste"]["objects"]]),
                         ("milieu", MILIEU))

    def test_a_second_launch_with_a_figure_asks_about_the_changed_one_and_opens_it(self):
        self.write("d.vtj", figure_bytes(POINTS_A))
        run = self.start()
        self.add_point(run, 300, 200)
        self.xdotool("windowminimize", "--sync", run.main)
        self.second_launch("d.vtj", cwd=self.folder)
        wait_until(lambda: self.xdotool("getactivewindow", check=False) == run.main, 10,
                   what="the main window to come forward")
        self.answer(run, self.page_dialog(run, AVERT_DIRTY), "Oui")
        self.title(run, "Veltrisca - d.vtj")


class DialogsAndKeys(UsedHomeCase):
    def test_open_and_save_through_the_native_dialogs_the_icon_and_the_keys(self):
        self.write("e.vtj", figure_bytes(POINTS_A))
        run = self.start()
        self.add_point(run, 300, 200)

        # Ctrl+O on a changed figure asks first; No keeps everything.
        self.key(run, "ctrl+o")
        self.answer(run, self.page_dialog(run, AVERT_DIRTY), "Non")
        self.no_native_for(run, 1.5)
        self.assertEqual(self.title_of(run.main), "Veltrisca")
        self.key(run, "ctrl+o")
        self.answer(run, self.page_dialog(run, AVERT_DIRTY), "Oui")
        self.chooser_keys("Ouvrir une figure", self.path("e.vtj"), [run.main], location=True)
        self.title(run, "Veltrisca - e.vtj")
        self.no_native_for(run, 1)  # one key press, one chooser

        # The Save icon asks Save / Save as / Cancel; Cancel does nothing, Save writes the same file.
        self.add_point(run, 320, 240)
        before = self.read(self.path("e.vtj"))
        self.tool(run, "Enregistrer le fichier")
        self.answer(run, self.save_choice(run), "Annuler")
        self.no_native_for(run, 1)
        self.assertEqual(self.read(self.path("e.vtj")), before)
        self.tool(run, "Enregistrer le fichier")
        choice = self.save_choice(run)
        self.answer(run, choice, "Enregistrer le fichier")
        saved = read_figure(self.file_changed(self.path("e.vtj"), before))
        self.assertEqual(names(saved), ["A", "B"])
        first = points(saved)
        self.assertEqual(first[0], POINTS_A[0])
        self.assertAlmostEqual(first[1][1], 320, delta=2)
        self.assertAlmostEqual(first[1][2], 240, delta=2)
        self.notice(run, SAVED)
        self.assertEqual(self.title_of(run.main), "Veltrisca - e.vtj")

        # Ctrl+S writes to the file without a question.
        self.add_point(run, 360, 260)
        before = self.read(self.path("e.vtj"))
        self.key(run, "ctrl+s")
        again = read_figure(self.file_changed(self.path("e.vtj"), before))
        self.assertEqual(len(points(again)), 3)
        self.assertEqual(points(again)[:2], first)
        self.no_native_for(run, 0.5)

        # Save as writes a new file, which becomes the figure's.
        self.key(run, "ctrl+shift+s")
        self.proposed(run, "figure.vtj")
        self.chooser_keys("Enregistrer la figure", self.path("copie.vtj"), [run.main])
        copy = read_figure(self.file_changed(self.path("copie.vtj"), None))
        self.assertEqual(points(copy), points(again))
        self.title(run, "Veltrisca - copie.vtj")

    def save_choice(self, run):
        """The Save icon's question, with its title, text and three buttons."""
        self.named("Enregistrer le fichier")
        choice = self.native(run, role="alert")
        self.assertIn("Que voulez-vous faire ?", self.texts_of(choice))
        self.assertEqual(sorted(n["name"] for n in nodes(choice) if n.get("role") == "push button"),
                         ["Annuler", "Enregistrer le fichier", "Enregistrer sous"])
        return choice

    def test_a_save_onto_a_file_that_may_not_be_written(self):
        locked = os.path.join(self.folder, "verrouillé")
        os.makedirs(locked)
        path = os.path.join(locked, "g.vtj")
        with open(path, "wb") as f:
            f.write(figure_bytes(POINTS_A))
        original = self.read(path)
        run = self.start(path, read_only=locked)
        self.title(run, "Veltrisca - g.vtj")
        self.add_point(run, 300, 200)
        self.key(run, "ctrl+s")
        text = self.notice(run, "Erreur lors de la sauvegarde de la figure : ")
        self.assertTrue(text.startswith("Erreur lors de la sauvegarde de la figure : "), text)
        self.assertEqual(self.read(path), original)
        # Still unsaved: closing asks.
        self.close(run.main)
        question = self.native(run, role="alert")
        self.assertIn(CONFIRM_QUIT, self.texts_of(question))
        self.answer(run, question, "Non")
        wait_until(lambda: run.proc.poll() is None and run.main in self.visible_all(), 5, what="the window kept")
        self.assertEqual(self.read(path), original)


class Exports(UsedHomeCase):
    def test_each_export_writes_its_file_through_the_native_save_dialog(self):
        run = self.start()
        exports = [("Exporter en PNG", "Exporter en PNG", "figure.png", "dessin.png"),
                   ("Exporter en JPEG", "Exporter en JPG", "figure.jpg", "dessin.jpg"),
                   ("Exporter en SVG", "Exporter en SVG", "figure.svg", "dessin.svg"),
                   ("Exporter en dessin ODG", "Exporter en ODG", "figure.odg", "dessin.odg"),
                   ("Exporter en page HTML", "Exporter en HTML", "figure.html", "dessin.html")]
        for item, title, proposed, name in exports:
            with self.subTest(export=item):
                self.tool(run, "Exporter")
                self.press(run, item, role="menu item")
                self.named(title)
                self.proposed(run, proposed)
                self.chooser_keys(title, self.path(name), [run.main])
                self.file_changed(self.path(name), None)
        # Exports leave the figure without a file.
        self.assertEqual(self.title_of(run.main), "Veltrisca")

        check_exports(self, {kind: self.path("dessin." + kind) for kind in ("png", "jpg", "svg", "odg", "html")})

class Closing(UsedHomeCase):
    def test_closing_asks_about_unsaved_changes_also_with_the_help_window_open(self):
        run = self.start()
        self.add_point(run, 300, 200)
        self.close(run.main)
        question = self.native(run, role="alert")
        self.assertEqual(question["name"], "Warning")
        self.assertTrue([w for w in self.visible_all() if w != run.main and self.title_of(w) == "Veltrisca"],
                        "the question's title")
        self.assertIn(CONFIRM_QUIT, self.texts_of(question))
        self.assertEqual(sorted(n["name"] for n in nodes(question) if n.get("role") == "push button"), ["Non", "Oui"])
        self.answer(run, question, "Non")
        wait_until(lambda: find(self.screen(run), role="alert") is None, 10, what="the question to go")
        self.assertIsNone(run.proc.poll())
        self.assertIn(run.main, self.visible_all())

        self.key(run, "F1")
        self.named("Aide Veltrisca")
        self.close(run.main)
        self.answer(run, self.native(run, role="alert"), "Oui")
        self.assertEqual(run.wait(), 0, run.errors())

    def test_a_figure_without_changes_closes_without_a_question(self):
        run = self.start()
        self.close(run.main)
        self.assertEqual(run.wait(), 0, run.errors())


if __name__ == "__main__":
    unittest.main()

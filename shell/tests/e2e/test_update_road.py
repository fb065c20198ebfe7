"""The update road through the desktop bridge, in the real program: a local
HTTPS release server inside the program's loopback-only namespace, a copy
of the test program in a folder of its own. The bridge checks at start, asks
the native question, journals each step in the log file, asks about an
unsaved figure first, then the updater downloads, verifies and installs the
package and the program starts anew as the installed one."""

import json
import os
import re
import unittest

from harness import wait_until
from realprogram import CONFIRM_QUIT, UsedHomeCase
from release_site import PORT, ReleaseSite, kill_group, sign

OFFER = "Une nouvelle version de Veltrisca (10.0.5) est disponible."
ERR_UPDATE = "Erreur lors de la mise à jour : "
JOURNAL = re.compile(r"^\[[^\]]*\]\[[^\]]*\]\[webview(?:::[^\]]*)?\]\[(INFO|ERROR)\] \[updater\] (.*)$")


class UpdateRoad(UsedHomeCase):
    def setUp(self):
        super().setUp()
        self.site = ReleaseSite(self.folder, "real")
        self.log = os.path.join(self.folder, "veltrisca.log")

    def begin(self, serve=True, read_only=None, editor=True):
        run = self.start("--log", self.log, program=self.site.exe, prefix=self.site.prefix(serve),
                         read_only=read_only, editor=editor)
        self.addCleanup(kill_group, run.proc.pid)  # the server and a relaunched program stay in its group
        return run

    def journal(self):
        try:
            with open(self.log, encoding="utf-8") as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return []
        return [(m.group(1), m.group(2)) for m in map(JOURNAL.match, lines) if m]

    def journalled(self, level, text, count=1, timeout=30.0):
        """The journal once it has `count` lines of that level beginning with text."""
        def look():
            found = [line for line in self.journal() if line[0] == level and line[1].startswith(text)]
            return found if len(found) >= count else None

        return wait_until(look, timeout, interval=0.2, what=f"{count} journal line(s) {text!r}")

    def offer(self, run):
        question = self.native(run, 60, role="alert")
        self.assertTrue(any(OFFER in t for t in self.texts_of(question)), self.texts_of(question))
        return question

    def assert_intact(self, run):
        self.assertIsNone(self.site.intact())
        self.assertIsNone(run.proc.poll(), "the program ended")

    def offer_with_unsaved_figure(self):
        """A start whose offer comes once the figure has a change (the
        server holds the manifest back until then); Oui to the offer. Answers
        the run and the quit question that follows."""
        hold = self.site.manifest + ".hold"
        open(hold, "w").close()
        run = self.begin()
        self.add_point(run, 300, 200)
        os.remove(hold)
        self.answer(run, self.offer(run), "Oui")
        quit_question = self.native(run, role="alert")
        self.assertIn(CONFIRM_QUIT, self.texts_of(quit_question))
        return run, quit_question


class Road(UpdateRoad):
    def test_no_update(self):
        self.site.publish(version="10.0.4")
        run = self.begin()
        self.journalled("INFO", "aucune mise à jour disponible")
        self.assertEqual(self.journal()[:2], [("INFO", "début de la vérification des mises à jour"),
                                              ("INFO", "aucune mise à jour disponible")])
        self.no_native_for(run, 2)
        self.close(run.main)
        self.assertEqual(run.wait(), 0, run.errors())

    def test_refused_offered_again_then_installed_after_the_quit_question(self):
        self.site.publish()
        # 1. Non: journalled, nothing changes.
        run = self.begin(editor=False)
        self.answer(run, self.offer(run), "Non")
        self.journalled("INFO", "mise à jour refusée ou abandonnée par l’utilisateur")
        self.assertIn(("INFO", "mise à jour trouvée : version courante 10.0.4, version distante 10.0.5"), self.journal())
        self.assert_intact(run)
        self.close(run.main)
        self.assertEqual(run.wait(), 0, run.errors())

        # 2. The next start offers it again. The server holds the manifest
        # back until the figure has a change; then Oui asks the quit question
        # first, and Non to it cancels the update.
        run, quit_question = self.offer_with_unsaved_figure()
        self.answer(run, quit_question, "Non")
        self.journalled("INFO", "mise à jour refusée ou abandonnée par l’utilisateur", count=2)
        self.assert_intact(run)
        self.close(run.main)
        self.answer(run, self.native(run, role="alert"), "Oui")
        self.assertEqual(run.wait(), 0, run.errors())

        # 3. Oui, and Oui to the quit question: downloaded, verified,
        # installed, and the program starts anew as the installed one.
        run, quit_question = self.offer_with_unsaved_figure()
        # What the installed program will find: no newer version.
        self.site.publish(version="10.0.4")
        self.answer(run, quit_question, "Oui")
        self.assertEqual(run.wait(60), 0, run.errors())
        wait_until(lambda: os.path.exists(self.site.mark), 30, what="the installed program to start")
        with open(self.site.package, "rb") as p:
            self.assertEqual(self.site.executable(), p.read())
        self.assertEqual(os.listdir(self.site.app), ["veltrisca"])
        # The new process runs, with the editor, and holds the guard: a
        # plain launch hands over to it.
        again = self.named("Veltrisca")
        self.second_launch()
        self.assertIn(again, self.visible_all())
        self.assertEqual([t for t in self.journal() if t[0] == "ERROR"], [])


class Refusals(UpdateRoad):
    """Each bad case: refused with its text in the journal, and, once the
    user said yes, the notice; the executable as it was; the program on."""

    def refused_at_check(self, expected, serve=True):
        run = self.begin(serve=serve)
        line = self.journalled("ERROR", "échec de la vérification : ")[0][1]
        self.assertIn(expected, line)
        self.no_native_for(run, 2)
        self.assert_intact(run)

    def refused_after_yes(self, expected, read_only=None):
        run = self.begin(read_only=read_only, editor=False)
        self.answer(run, self.offer(run), "Oui")
        line = self.journalled("ERROR", "échec de téléchargement : ", timeout=60)[0][1]
        self.assertIn(expected, line)
        notice = self.notice(run, ERR_UPDATE)
        self.assertIn(expected, notice)
        self.assert_intact(run)

    def test_server_down(self):
        self.refused_at_check(f"could not be fetched from https://127.0.0.1:{PORT}/install/latest.json", serve=False)

    def test_an_html_page(self):
        self.site.publish(text="<!doctype html><title>Maintenance</title>")
        self.refused_at_check("the release manifest is not JSON")

    def test_an_empty_body(self):
        self.site.publish(text="")
        self.refused_at_check("the release manifest is not JSON")

    def test_a_missing_field(self):
        self.site.publish(text=json.dumps({"version": "10.0.5"}))
        self.refused_at_check("the release manifest has no object `platforms`")

    def test_a_version_that_does_not_parse(self):
        self.site.publish(version="10.1")
        self.refused_at_check("the release manifest gives a version that is not a semantic version: 10.1")

    def test_no_entry_for_this_platform(self):
        self.site.publish(text=json.dumps({"version": "10.0.5", "platforms": {"windows-x86_64": {}}}))
        self.refused_at_check("the release manifest has no package for linux-x86_64")

    def test_an_address_that_is_not_https(self):
        self.site.publish(url=f"http://127.0.0.1:{PORT}/veltrisca-10.0.5")
        self.refused_at_check("gives a package address that is not HTTPS")

    def test_a_signature_by_another_key(self):
        self.site.publish(signature=sign(self.site.package, "other"))
        self.refused_at_check("the update is signed by another key")

    def test_a_signature_of_the_wrong_form(self):
        self.site.publish(signature="RWQ\n")
        self.refused_at_check("the update's signature is not a minisign signature")

    def test_an_altered_trusted_comment(self):
        sig = sign(self.site.package).splitlines()
        sig[2] += " altered"
        self.site.publish(signature="\n".join(sig) + "\n")
        self.refused_at_check("the trusted comment of the update's signature was altered")

    def test_a_bad_signature(self):
        self.site.publish()
        with open(self.site.package, "a", encoding="utf-8") as f:
            f.write("# one more line\n")
        self.refused_after_yes("the update's signature does not match the downloaded package")

    def test_a_truncated_package(self):
        self.site.publish(url=self.site.url("/truncate/veltrisca-10.0.5"))
        self.refused_after_yes("could not be fetched")

    def test_an_empty_package(self):
        empty = os.path.join(self.site.www, "empty")
        open(empty, "w").close()
        self.site.publish(url=self.site.url("/empty"), signature=sign(empty))
        self.refused_after_yes("the update package is empty")

    @unittest.skipUnless(os.geteuid() == 0, "needs root to mount the folder read-only")
    def test_a_folder_the_user_may_not_write(self):
        self.site.publish()
        self.refused_after_yes(f"the update cannot be written into the program's folder {self.site.app}: "
                               "Read-only file system (os error 30)", read_only=self.site.app)

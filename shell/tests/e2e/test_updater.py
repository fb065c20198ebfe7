"""The update road in the real program: a local HTTPS release server inside
the program's loopback-only namespace, a copy of the test program in a
folder of its own, and the page's check, download and installation through
the updater service, then the relaunch into the installed program."""

import json
import os
import stat
import unittest

from release_site import PORT, ReleaseSite, kill_group, sign
from test_services import ServicesCase


class UpdateCase(ServicesCase):
    def setUp(self):
        super().setUp()
        self.site = ReleaseSite(self.home.root, "services")
        self.exe = self.site.exe
        self.log = os.path.join(self.home.root, "veltrisca.log")

    def run_update(self, serve=True, read_only=False):
        with open(os.path.join(self.home.work, "scenario.json"), "w", encoding="utf-8") as f:
            json.dump(dict(name="update", work=self.home.work), f)
        run = self.launch("services", "--log", self.log, program=self.exe, prefix=self.site.prefix(serve),
                          read_only=self.site.app if read_only else None)
        self.addCleanup(kill_group, run.proc.pid)  # the server and a relaunched program stay in the group
        return run

    def updater_log(self):
        with open(self.log, encoding="utf-8") as f:
            return [line for line in f if "][updater][" in line]


class Road(UpdateCase):
    def test_an_offered_update_is_installed_and_the_new_program_runs(self):
        self.site.publish()
        run = self.run_update()
        self.assertEqual(run.result("checked"), {
            "ok": True, "error": None,
            "offered": {"version": "10.0.5", "currentVersion": "10.0.4", "date": "2027-01-15T09:00:00Z",
                        "body": "Corrections"}})
        # The old process ends; the installed program starts in its place.
        self.assertEqual(run.wait(60), 0, run.errors())
        self.assertEqual(self.report("second"), {"label": "main"})
        with open(self.site.package, "rb") as f:
            self.assertEqual(self.site.executable(), f.read())
        self.assertEqual(stat.S_IMODE(os.stat(self.exe).st_mode), 0o755)
        with open(self.site.mark, encoding="utf-8") as f:
            self.assertEqual(f.read().split(" ", 1)[1].strip(), "--log " + self.log)
        self.assertEqual(sorted(os.listdir(self.site.app)), ["veltrisca"])
        with open(self.site.requests, encoding="utf-8") as f:
            self.assertEqual(f.read().splitlines(), ["/install/latest.json", "/veltrisca-10.0.5"])

        # The new process holds the single-instance guard: a plain launch
        # hands over to it and ends.
        second = self.named("Veltrisca")
        third = self.launch("services", program=self.exe, prefix=self.site.prefix(serve=False))
        self.assertEqual(third.wait(), 0, third.errors())
        self.assertEqual(self.visible_all(), [second])

        log = "".join(self.updater_log())
        self.assertIn("[DEBUG] installed over " + self.exe, log)
        self.assertIn("is verified", log)

    def test_no_newer_version_is_no_update(self):
        self.site.publish(version="10.0.4")
        run = self.run_update()
        self.assertEqual(run.result("checked"), {"ok": True, "error": None, "offered": None})
        self.assertEqual(self.site.executable(), self.site.original)


class Refusals(UpdateCase):
    """Each bad case: the error answered to the page and in the updater's
    own log records, the executable byte for byte as it was, nothing left
    beside it, and the program still running."""

    def refused_at_check(self, expected, serve=True):
        run = self.run_update(serve)
        got = run.result("checked")
        self.assertFalse(got["ok"])
        self.assertIn(expected, got["error"])
        self.assert_intact(run, expected)

    def refused_at_install(self, expected, read_only=False):
        run = self.run_update(read_only=read_only)
        self.assertTrue(run.result("checked")["ok"])
        got = run.result("refused", timeout=60)
        self.assertIn(expected, got["error"])
        # The same offer may be tried again; it fails the same way.
        self.assertIn(expected, got["again"]["error"])
        # Released, the offer is gone.
        self.assertEqual(got["closed"], {"ok": True, "value": None})
        self.assertRegex(got["afterClose"]["error"], r"^no offered update numbered \d+$")
        self.assert_intact(run, expected)

    def assert_intact(self, run, expected):
        self.assertEqual(self.site.executable(), self.site.original)
        self.assertEqual(os.listdir(self.site.app), ["veltrisca"])
        self.assertIsNone(run.proc.poll(), "the program ended")
        self.assertTrue(any("[ERROR]" in line and expected in line for line in self.updater_log()),
                        "".join(self.updater_log()))

    def test_server_down(self):
        self.refused_at_check(f"could not be fetched from https://127.0.0.1:{PORT}/install/latest.json", serve=False)

    def test_garbage_manifest(self):
        self.site.publish(text="<html><body>Maintenance</body></html>")
        self.refused_at_check("the release manifest is not JSON")

    def test_package_address_not_https(self):
        self.site.publish(url=f"http://127.0.0.1:{PORT}/veltrisca-10.0.5")
        self.refused_at_check("gives a package address that is not HTTPS")

    def test_signed_by_another_key(self):
        self.site.publish(signature=sign(self.site.package, "other"))
        self.refused_at_check("the update is signed by another key")

    def test_altered_package(self):
        self.site.publish()
        with open(self.site.package, "a", encoding="utf-8") as f:
            f.write("# one more line\n")
        self.refused_at_install("the update's signature does not match the downloaded package")

    @unittest.skipUnless(os.geteuid() == 0, "needs root to mount the folder read-only")
    def test_folder_not_writable(self):
        self.site.publish()
        self.refused_at_install(f"the update cannot be written into the program's folder {self.site.app}: "
                                "Read-only file system (os error 30)", read_only=True)
        with open(self.site.requests, encoding="utf-8") as f:
            self.assertEqual(f.read().splitlines(), ["/install/latest.json"], "the package was downloaded")

    def test_truncated_package(self):
        self.site.publish(url=f"https://127.0.0.1:{PORT}/truncate/veltrisca-10.0.5")
        self.refused_at_install("could not be fetched")

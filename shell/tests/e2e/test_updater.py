"""The update road in the real program: a local HTTPS release server inside
the program's loopback-only namespace, a copy of the test program in a
folder of its own, and the page's check, download and installation through
the updater service, then the relaunch into the installed program."""

import json
import os
import shutil
import signal
import stat
import subprocess
import unittest

from harness import BUILD_DIR, program_path
from test_services import ServicesCase

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "update_server.py")
MATERIAL = os.path.join(BUILD_DIR, "update-test")
PORT = 47613


def sign(path, pair="key", legacy=False):
    sig = path + (".legacy" if legacy else "") + ".minisig"
    subprocess.run(["minisign", "-S", "-s", os.path.join(MATERIAL, pair + ".sec"), "-m", path, "-x", sig,
                    *(["-l"] if legacy else [])], check=True, stdin=subprocess.DEVNULL, capture_output=True)
    with open(sig, encoding="utf-8") as f:
        return f.read()


def kill_group(group):
    try:
        os.killpg(group, signal.SIGKILL)
    except ProcessLookupError:
        pass


class UpdateCase(ServicesCase):
    def setUp(self):
        super().setUp()
        root = self.home.root
        self.app = os.path.join(root, "app")
        self.www = os.path.join(root, "www")
        os.makedirs(self.app)
        os.makedirs(os.path.join(self.www, "install"))
        self.exe = os.path.join(self.app, "veltrisca")
        shutil.copy2(program_path("services"), self.exe)
        os.chmod(self.exe, 0o755)
        with open(self.exe, "rb") as f:
            self.original = f.read()
        # The package: a program that leaves a mark, then runs the test
        # program kept aside, as a new version would.
        aside = os.path.join(root, "aside")
        shutil.copy2(program_path("services"), aside)
        self.mark = os.path.join(root, "mark.txt")
        self.package = os.path.join(self.www, "veltrisca-10.0.5")
        with open(self.package, "w", encoding="utf-8") as f:
            f.write(f'#!/bin/sh\necho "$$ $*" >> "{self.mark}"\nexec "{aside}" "$@"\n')
        self.log = os.path.join(root, "veltrisca.log")
        self.requests = os.path.join(root, "requests.log")

    def publish(self, version="10.0.5", url=None, signature=None, text=None):
        if text is None:
            text = json.dumps({"version": version, "notes": "Corrections", "pub_date": "2027-01-15T09:00:00Z",
                               "platforms": {"linux-x86_64": {
                                   "url": url or f"https://127.0.0.1:{PORT}/veltrisca-10.0.5",
                                   "signature": signature if signature is not None else sign(self.package)}}})
        with open(os.path.join(self.www, "install", "latest.json"), "w", encoding="utf-8") as f:
            f.write(text)

    def server_prefix(self, serve=True):
        """Inside the namespace: loopback up, the release server on the
        configured port (unless `serve` is false), then the program."""
        script = ["ip link set lo up || exit 97"]
        if serve:
            ready = os.path.join(self.home.root, "server-ready")
            script += [
                f'python3 "{SERVER}" --root "{self.www}" --cert "{MATERIAL}/server.pem" --key "{MATERIAL}/server.key"'
                f' --port {PORT} --log "{self.requests}" > "{ready}" &',
                f'while [ ! -s "{ready}" ]; do sleep 0.05; done',
            ]
        script.append('exec "$@"')
        return ["sh", "-c", "\n".join(script), "sh"]

    def run_update(self, serve=True, read_only=False):
        with open(os.path.join(self.home.work, "scenario.json"), "w", encoding="utf-8") as f:
            json.dump(dict(name="update", work=self.home.work), f)
        prefix = self.server_prefix(serve)
        if read_only:
            # The program's folder as a read-only mount, in a mount
            # namespace of the program's own (root ignores permission bits).
            prefix = ["unshare", "-m", "--propagation", "private", "sh", "-c",
                      f'mount --bind "{self.app}" "{self.app}" && mount -o remount,bind,ro "{self.app}" && exec "$@"',
                      "sh", *prefix]
        run = self.launch("services", "--log", self.log, program=self.exe, prefix=prefix)
        self.addCleanup(kill_group, run.proc.pid)  # the server and a relaunched program stay in the group
        return run

    def executable(self):
        with open(self.exe, "rb") as f:
            return f.read()

    def updater_log(self):
        with open(self.log, encoding="utf-8") as f:
            return [line for line in f if "][updater][" in line]


class Road(UpdateCase):
    def test_an_offered_update_is_installed_and_the_new_program_runs(self):
        self.publish()
        run = self.run_update()
        self.assertEqual(run.result("checked"), {
            "ok": True, "error": None,
            "offered": {"version": "10.0.5", "currentVersion": "10.0.4", "date": "2027-01-15T09:00:00Z",
                        "body": "Corrections"}})
        # The old process ends; the installed program starts in its place.
        self.assertEqual(run.wait(60), 0, run.errors())
        self.assertEqual(self.report("second"), {"label": "main"})
        with open(self.package, "rb") as f:
            self.assertEqual(self.executable(), f.read())
        self.assertEqual(stat.S_IMODE(os.stat(self.exe).st_mode), 0o755)
        with open(self.mark, encoding="utf-8") as f:
            self.assertEqual(f.read().split(" ", 1)[1].strip(), "--log " + self.log)
        self.assertEqual(sorted(os.listdir(self.app)), ["veltrisca"])
        with open(self.requests, encoding="utf-8") as f:
            self.assertEqual(f.read().splitlines(), ["/install/latest.json", "/veltrisca-10.0.5"])

        # The new process holds the single-instance guard: a plain launch
        # hands over to it and ends.
        second = self.named("Veltrisca")
        third = self.launch("services", program=self.exe, prefix=self.server_prefix(serve=False))
        self.assertEqual(third.wait(), 0, third.errors())
        self.assertEqual(self.visible_all(), [second])

        log = "".join(self.updater_log())
        self.assertIn("[DEBUG] installed over " + self.exe, log)
        self.assertIn("is verified", log)

    def test_no_newer_version_is_no_update(self):
        self.publish(version="10.0.4")
        run = self.run_update()
        self.assertEqual(run.result("checked"), {"ok": True, "error": None, "offered": None})
        self.assertEqual(self.executable(), self.original)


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
        self.assertEqual(self.executable(), self.original)
        self.assertEqual(os.listdir(self.app), ["veltrisca"])
        self.assertIsNone(run.proc.poll(), "the program ended")
        self.assertTrue(any("[ERROR]" in line and expected in line for line in self.updater_log()),
                        "".join(self.updater_log()))

    def test_server_down(self):
        self.refused_at_check(f"could not be fetched from https://127.0.0.1:{PORT}/install/latest.json", serve=False)

    def test_garbage_manifest(self):
        self.publish(text="<html><body>Maintenance</body></html>")
        self.refused_at_check("the release manifest is not JSON")

    def test_package_address_not_https(self):
        self.publish(url=f"http://127.0.0.1:{PORT}/veltrisca-10.0.5")
        self.refused_at_check("gives a package address that is not HTTPS")

    def test_signed_by_another_key(self):
        self.publish(signature=sign(self.package, "other"))
        self.refused_at_check("the update is signed by another key")

    def test_altered_package(self):
        self.publish()
        with open(self.package, "a", encoding="utf-8") as f:
            f.write("# one more line\n")
        self.refused_at_install("the update's signature does not match the downloaded package")

    @unittest.skipUnless(os.geteuid() == 0, "needs root to mount the folder read-only")
    def test_folder_not_writable(self):
        self.publish()
        self.refused_at_install(f"the update cannot be written into the program's folder {self.app}: "
                                "Read-only file system (os error 30)", read_only=True)
        with open(self.requests, encoding="utf-8") as f:
            self.assertEqual(f.read().splitlines(), ["/install/latest.json"], "the package was downloaded")

    def test_truncated_package(self):
        self.publish(url=f"https://127.0.0.1:{PORT}/truncate/veltrisca-10.0.5")
        self.refused_at_install("could not be fetched")

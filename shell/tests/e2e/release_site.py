"""What the update tests share: a copy of a test program in a folder of its
own (installing replaces it), the package that a new version would be, the
release manifest, and the local HTTPS release server, which runs inside the
program's loopback-only namespace on the test programs' release port."""

import json
import os
import shutil
import signal
import subprocess

from harness import BUILD_DIR, program_path

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "update_server.py")
MATERIAL = os.path.join(BUILD_DIR, "update-test")
PORT = 47613


def sign(path, pair="key", legacy=False):
    """The signature file's text, by the minisign tool with the build's
    throwaway key pair `pair` ("key" or "other")."""
    sig = f"{path}.{pair}{'.legacy' if legacy else ''}.minisig"
    subprocess.run(["minisign", "-S", "-s", os.path.join(MATERIAL, pair + ".sec"), "-m", path, "-x", sig,
                    *(["-l"] if legacy else [])], check=True, stdin=subprocess.DEVNULL, capture_output=True)
    with open(sig, encoding="utf-8") as f:
        return f.read()


def kill_group(group):
    try:
        os.killpg(group, signal.SIGKILL)
    except ProcessLookupError:
        pass


class ReleaseSite:
    def __init__(self, root, front):
        self.root = root
        self.app = os.path.join(root, "app")
        self.www = os.path.join(root, "www")
        os.makedirs(self.app)
        os.makedirs(os.path.join(self.www, "install"))
        self.exe = os.path.join(self.app, "veltrisca")
        shutil.copy2(program_path(front), self.exe)
        os.chmod(self.exe, 0o755)
        with open(self.exe, "rb") as f:
            self.original = f.read()
        # The package: a program that leaves a mark (its pid and arguments),
        # then runs the test program kept aside, as a new version would.
        aside = os.path.join(root, "aside")
        shutil.copy2(program_path(front), aside)
        self.mark = os.path.join(root, "mark.txt")
        self.package = os.path.join(self.www, "veltrisca-10.0.5")
        with open(self.package, "w", encoding="utf-8") as f:
            f.write(f'#!/bin/sh\necho "$$ $*" >> "{self.mark}"\nexec "{aside}" "$@"\n')
        self.manifest = os.path.join(self.www, "install", "latest.json")
        self.requests = os.path.join(root, "requests.log")

    def url(self, path):
        return f"https://127.0.0.1:{PORT}{path}"

    def publish(self, version="10.0.5", url=None, signature=None, text=None):
        if text is None:
            text = json.dumps({"version": version, "notes": "Corrections", "pub_date": "2027-01-15T09:00:00Z",
                               "platforms": {"linux-x86_64": {
                                   "url": url or self.url("/veltrisca-10.0.5"),
                                   "signature": signature if signature is not None else sign(self.package)}}})
        with open(self.manifest, "w", encoding="utf-8") as f:
            f.write(text)

    def prefix(self, serve=True):
        """Inside the namespace: loopback up, the release server (unless
        `serve` is false), then the program."""
        script = ["ip link set lo up || exit 97"]
        if serve:
            ready = os.path.join(self.root, "server-ready")
            if os.path.exists(ready):
                os.remove(ready)
            script += [
                f'python3 "{SERVER}" --root "{self.www}" --cert "{MATERIAL}/server.pem" --key "{MATERIAL}/server.key"'
                f' --port {PORT} --log "{self.requests}" > "{ready}" &',
                f'while [ ! -s "{ready}" ]; do sleep 0.05; done',
            ]
        script.append('exec "$@"')
        return ["sh", "-c", "\n".join(script), "sh"]

    def executable(self):
        with open(self.exe, "rb") as f:
            return f.read()

    def requested(self):
        try:
            with open(self.requests, encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def intact(self):
        """Why the program's folder is not as it was, or None."""
        if self.executable() != self.original:
            return "the executable changed"
        if os.listdir(self.app) != ["veltrisca"]:
            return f"the folder holds {sorted(os.listdir(self.app))}"
        if os.path.exists(self.mark):
            return "the package ran"
        return None

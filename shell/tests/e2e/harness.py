"""End-to-end harness: the built program in a real window.

Each test module gets one X display (Xvfb) with a small window manager
(openbox), so that focus, minimize and close are real. Each launch runs the
program in a network namespace that has only loopback, with a private home
(its own local storage, window state and runtime folder), and waits for what
it wants to see with a deadline, never a bare sleep.

Test front ends live in fronts/<name>/; the build makes one program around
each, named veltrisca-e2e-<name>, in the build folder given by VLT_BUILD_DIR.
Pages report by writing JSON files with the shell's own `save_text_file`
into the program's working folder, which is the launch's folder here.
"""

import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD_DIR = os.environ.get("VLT_BUILD_DIR", os.path.join(HERE, "..", "..", "..", "build"))


def program_path(front):
    """The program built around fronts/<front>/ ("real" is the real front end)."""
    name = "veltrisca-test" if front == "real" else "veltrisca-e2e-" + front
    path = os.path.join(BUILD_DIR, name)
    if not os.path.exists(path):
        raise unittest.SkipTest(f"{name} is not built in {BUILD_DIR}")
    return path


def wait_until(condition, timeout=20.0, interval=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout}s waiting for {what}")
        time.sleep(interval)


class Display:
    """An Xvfb server with openbox on a free display number."""

    def __init__(self, width=1280, height=1024):
        self.size = (width, height)
        self.procs = []
        self.tmp = tempfile.mkdtemp(prefix="vlt-x-")
        self.env = dict(os.environ)

    def start(self):
        # Xvfb picks a free display itself (-displayfd), so that a display
        # left by another run can never be taken for ours; a window manager
        # that does not come up is tried once more on a new display.
        for attempt in range(2):
            try:
                return self._start()
            except AssertionError:
                self._stop_processes()
                if attempt == 1:
                    shutil.rmtree(self.tmp, ignore_errors=True)
                    raise
            except BaseException:
                self.stop()
                raise

    def _start(self):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{self.size[0]}x{self.size[1]}x24",
             "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write_end,))
        os.close(write_end)
        self.procs.append(xvfb)
        with os.fdopen(read_end) as announced:
            number = announced.readline().strip()
        if not number:
            raise AssertionError("Xvfb did not start")
        self.env.update(DISPLAY=":" + number, NO_AT_BRIDGE="1", GDK_BACKEND="x11")
        self.env.pop("WAYLAND_DISPLAY", None)
        home = os.path.join(self.tmp, "wm-home-" + number)
        os.makedirs(home, exist_ok=True)
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=dict(self.env, HOME=home),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(wm)
        wait_until(lambda: "_NET_SUPPORTING_WM_CHECK" in self.xprop_root(), timeout=30, what="openbox")
        return self

    def xprop_root(self):
        r = subprocess.run(["xprop", "-root"], env=self.env, capture_output=True, text=True)
        return r.stdout

    def _stop_processes(self):
        for p in reversed(self.procs):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
        self.procs = []

    def stop(self):
        self._stop_processes()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def xdotool(self, *args, check=True):
        r = subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True, text=True)
        if check and r.returncode != 0:
            raise AssertionError(f"xdotool {' '.join(map(str, args))}: {r.stderr.strip()}")
        return r.stdout.strip()


class Home:
    """A private user: home, XDG folders and runtime folder, kept across the
    launches of one test so that a restart sees what the last run stored."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="vlt-home-")
        self.work = os.path.join(self.root, "work")
        self.runtime = os.path.join(self.root, "run")
        os.makedirs(self.work)
        os.makedirs(self.runtime, mode=0o700)

    def env(self):
        return dict(HOME=self.root, XDG_DATA_HOME=os.path.join(self.root, "data"),
                    XDG_CONFIG_HOME=os.path.join(self.root, "config"),
                    XDG_CACHE_HOME=os.path.join(self.root, "cache"), XDG_RUNTIME_DIR=self.runtime,
                    TMPDIR=os.path.join(self.root, "tmp"), LANG="C.UTF-8", LC_ALL="C.UTF-8")

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


def loopback_only(argv):
    """Runs argv in a network namespace that has only loopback."""
    if shutil.which("unshare") is None:
        return argv
    if os.geteuid() == 0:
        return ["unshare", "-n", "--", *argv]
    return ["unshare", "-rn", "--", *argv]


class Launch:
    """One run of a test program: the one built around `front`, or the file
    `program` (a copy of it elsewhere). `prefix` runs first inside the
    namespace and execs the program (with "$@")."""

    def __init__(self, display, home, front, args=(), cwd=None, env=None, program=None, prefix=()):
        self.display, self.home = display, home
        self.cwd = cwd or home.work
        os.makedirs(home.env()["TMPDIR"], exist_ok=True)
        full_env = {**display.env, **home.env(), **(env or {})}
        self.stderr_path = os.path.join(home.root, f"stderr-{time.monotonic_ns()}.txt")
        self.stderr = open(self.stderr_path, "wb")
        self.proc = subprocess.Popen(loopback_only([*prefix, program or program_path(front), *args]), cwd=self.cwd,
                                     env=full_env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.stderr,
                                     start_new_session=True)

    def result(self, name, timeout=30.0):
        """Waits for the page to write <name>.json into the working folder,
        and takes it."""
        path = os.path.join(self.cwd, name + ".json")

        def ready():
            if self.proc.poll() is not None and not os.path.exists(path):
                raise AssertionError(f"program ended with {self.proc.returncode} before writing {name}.json:\n"
                                     + self.errors())
            try:
                with open(path, encoding="utf-8") as f:
                    value = json.load(f)
            except (FileNotFoundError, json.JSONDecodeError):
                return None
            os.remove(path)  # consumed: a later run's report is its own
            return [value]

        return wait_until(ready, timeout, what=f"{name}.json")[0]

    def watch(self, name, condition, timeout=30.0):
        """Waits until <name>.json, which the page rewrites as it goes, holds
        a value for which condition is true; returns that value."""
        path = os.path.join(self.cwd, name + ".json")

        def ready():
            try:
                with open(path, encoding="utf-8") as f:
                    value = json.load(f)
            except (FileNotFoundError, json.JSONDecodeError):
                return None
            return [value] if condition(value) else None

        return wait_until(ready, timeout, what=f"{name}.json")[0]

    def window(self, title=None, timeout=20.0):
        """The X window id of this program's visible window (by title when given)."""
        def find():
            args = ["search", "--onlyvisible", "--pid", self.pid]
            if title is not None:
                args = ["search", "--onlyvisible", "--name", "^" + title + "$"]
            out = self.display.xdotool(*args, check=False)
            ids = [line for line in out.splitlines() if line]
            return ids[0] if ids else None

        return wait_until(find, timeout, what=f"window {title or ''}")

    @property
    def pid(self):
        # unshare execs the program, so it keeps the launched pid.
        return str(self.proc.pid)

    def wait(self, timeout=20.0):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("program still running:\n" + self.errors())

    def errors(self):
        self.stderr.flush()
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def kill(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        if not self.stderr.closed:
            self.stderr.close()


class E2ETestCase(unittest.TestCase):
    """One display for the test class, one private home for each test."""

    @classmethod
    def setUpClass(cls):
        cls.display = Display().start()

    @classmethod
    def tearDownClass(cls):
        cls.display.stop()

    def setUp(self):
        self.home = Home()
        self.launches = []
        self.addCleanup(self.home.cleanup)
        self.addCleanup(self._kill_all)

    def _kill_all(self):
        for launch in self.launches:
            launch.kill()

    def launch(self, front, *args, cwd=None, env=None, program=None, prefix=()):
        launch = Launch(self.display, self.home, front, args, cwd, env, program, prefix)
        self.launches.append(launch)
        return launch

    def xdotool(self, *args, check=True):
        return self.display.xdotool(*args, check=check)

    def close_window(self, window_id):
        """Closes a window as a person would: Alt+F4 through the window manager."""
        self.xdotool("windowactivate", "--sync", window_id, check=False)
        self.xdotool("key", "alt+F4")

    def geometry(self, window_id):
        out = self.xdotool("getwindowgeometry", "--shell", window_id)
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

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

The real program is looked at as a screen reader user would: on a display
made with accessible=True the programs publish their accessibility on the
display's session bus, and `screen` reads their windows there (a11y.py),
page content included.
"""

import importlib.util
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD_DIR = os.environ.get("VLT_BUILD_DIR", os.path.join(HERE, "..", "..", "..", "build"))


def program_path(front):
    """The program built around fronts/<front>/ ("real" is the real front end)."""
    name = "veltrisca-test" if front == "real" else "veltrisca-e2e-" + front
    path = os.path.join(BUILD_DIR, name)
    if not os.path.exists(path):
        raise unittest.SkipTest(f"{name} is not built in {BUILD_DIR}")
    return path


COMPOSITING = "VELTRISCA_COMPOSITING"


def chosen_compositing(env):
    """The compositing path ("never" or "default") that the program takes on
    the display of env when nothing forces one."""
    probe = os.path.join(BUILD_DIR, "vlt-gl-probe")
    if not os.path.exists(probe):
        raise unittest.SkipTest(f"vlt-gl-probe is not built in {BUILD_DIR}")
    env = {k: v for k, v in env.items() if k != COMPOSITING}
    out = subprocess.run([probe], env=env, capture_output=True, text=True, check=True).stdout
    return out.split("\t")[1]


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
    """An Xvfb server with openbox on a free display number, and a session
    bus of its own (without one, each program would start a bus of its own
    that outlives the test); with accessible, the programs publish on it what
    a screen reader reads."""

    def __init__(self, width=1280, height=1024, accessible=False):
        self.size = (width, height)
        self.accessible = accessible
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
        self.env.update(DISPLAY=":" + number, GDK_BACKEND="x11")
        if not self.accessible:
            self.env["NO_AT_BRIDGE"] = "1"
        self.env.pop("WAYLAND_DISPLAY", None)
        home = os.path.join(self.tmp, "wm-home-" + number)
        os.makedirs(home, exist_ok=True)
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=dict(self.env, HOME=home),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(wm)
        wait_until(lambda: "_NET_SUPPORTING_WM_CHECK" in self.xprop_root(), timeout=30, what="openbox")
        if os.environ.get("VLT_E2E_OTHER_PATH"):
            # The programs render on the path that this display would not get.
            self.env[COMPOSITING] = "default" if chosen_compositing(self.env) == "never" else "never"
        self._start_session_bus(number)
        return self

    def _start_session_bus(self, number):
        # A socket path, not an abstract one: the programs run in a network
        # namespace of their own, which abstract sockets do not cross.
        runtime = os.path.join(self.tmp, "bus-run-" + number)
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        address = "unix:path=" + os.path.join(runtime, "bus")
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address,
                                "--print-address"], env=dict(self.env, XDG_RUNTIME_DIR=runtime),
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.procs.append(bus)
        started = bus.stdout.readline().strip()
        bus.stdout.close()
        if not started:
            raise AssertionError("the session bus did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        if self.accessible:
            # No settings daemon on this bus: the toolkit keeps its settings in memory.
            self.env["GSETTINGS_BACKEND"] = "memory"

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

    def screen(self, pid):
        """What a screen reader finds in the windows of process pid: a list
        of nodes {role, name, text, states, box, children}."""
        r = subprocess.run([_gi_python(), os.path.join(HERE, "a11y.py"), str(pid)], env=self.env,
                           capture_output=True, text=True, timeout=60)
        if r.returncode != 0:
            raise AssertionError("reading the accessibility tree failed:\n" + r.stderr)
        return json.loads(r.stdout or "[]")


def build_dragsource(folder):
    """Compiles dragsource.c (a second X client that offers a file for
    dragging) into folder; returns the program's path."""
    cc = shutil.which("cc")
    if not cc:
        raise unittest.SkipTest("no C compiler for the drag source")
    path = os.path.join(folder, "dragsource")
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "gtk+-3.0"], capture_output=True, text=True,
                           check=True).stdout.split()
    subprocess.run([cc, "-o", path, os.path.join(HERE, "dragsource.c"), *flags], check=True)
    return path


def check_exports(case, paths):
    """The five exports are what they claim: PNG and JPEG decode, the SVG
    parses, the ODG is a drawing archive with "mimetype" first and stored,
    the HTML page holds the drawing. paths: png, jpg, svg, odg, html."""
    def decodes(path):
        r = subprocess.run(["convert", path, "-format", "%w %h", "info:"], capture_output=True, text=True)
        case.assertEqual(r.returncode, 0, r.stderr)
        width, height = map(int, r.stdout.split())
        case.assertGreater(width * height, 0)

    for kind, magic in (("png", b"\x89PNG\r\n\x1a\n"), ("jpg", b"\xff\xd8")):
        with open(paths[kind], "rb") as f:
            case.assertEqual(f.read(len(magic)), magic)
        decodes(paths[kind])
    svg = ET.parse(paths["svg"]).getroot()
    case.assertEqual(svg.tag, "{http://www.w3.org/2000/svg}svg")
    with zipfile.ZipFile(paths["odg"]) as odg:
        first = odg.infolist()[0]
        case.assertEqual((first.filename, first.compress_type), ("mimetype", zipfile.ZIP_STORED))
        case.assertEqual(odg.read("mimetype"), b"application/vnd.oasis.opendocument.graphics")
        ET.fromstring(odg.read("META-INF/manifest.xml"))
        ET.fromstring(odg.read("content.xml"))
    with open(paths["html"], encoding="utf-8") as f:
        case.assertIn("<svg", f.read())


def _gi_python():
    """A Python that has PyGObject: this one, else the system's."""
    return sys.executable if importlib.util.find_spec("gi") else "/usr/bin/python3"


def nodes(tree):
    """Every node of an accessibility tree (a node or a list of them), depth first."""
    stack = list(reversed(tree)) if isinstance(tree, list) else [tree]
    while stack:
        n = stack.pop()
        yield n
        stack.extend(reversed(n.get("children", [])))


def matches(node, role=None, name=None, text=None):
    """role and name exactly (name may be a compiled pattern); text as a part."""
    if role is not None and node.get("role") != role:
        return False
    if name is not None:
        if isinstance(name, re.Pattern):
            if not name.search(node.get("name", "")):
                return False
        elif node.get("name") != name:
            return False
    return text is None or text in node.get("text", "")


def find(tree, **what):
    return next((n for n in nodes(tree) if matches(n, **what)), None)


def shows(node):
    """A node that is on the screen: showing, with a box of its own."""
    box = node.get("box") or [0, 0, 0, 0]
    return "showing" in node.get("states", []) and box[2] > 0 and box[3] > 0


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


def loopback_only(argv, read_only=None):
    """Runs argv in a network namespace that has only loopback; with
    read_only, the folder of that path is mounted read-only for argv alone
    (its own mount namespace), which holds for root too."""
    if shutil.which("unshare") is None:
        if read_only:
            raise unittest.SkipTest("no unshare for a read-only mount")
        return argv
    user = [] if os.geteuid() == 0 else ["-r"]
    if not read_only:
        return ["unshare", *user, "-n", "--", *argv]
    return ["unshare", *user, "-n", "-m", "--propagation", "private", "--", "sh", "-c",
            'mount --bind -o ro "$1" "$1" && shift && exec "$@"', "sh", read_only, *argv]


class Launch:
    """One run of a test program: the one built around `front`, or the file
    `program` (a copy of it elsewhere). `prefix` runs first inside the
    namespace and execs the program (with "$@")."""

    def __init__(self, display, home, front, args=(), cwd=None, env=None, read_only=None, program=None, prefix=()):
        self.display, self.home = display, home
        self.cwd = cwd or home.work
        os.makedirs(home.env()["TMPDIR"], exist_ok=True)
        full_env = {**display.env, **home.env(), **(env or {})}
        self.stderr_path = os.path.join(home.root, f"stderr-{time.monotonic_ns()}.txt")
        self.stderr = open(self.stderr_path, "wb")
        self.proc = subprocess.Popen(loopback_only([*prefix, program or program_path(front), *args], read_only),
                                     cwd=self.cwd, env=full_env,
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
        # unshare (and the mount step's shell) exec the program, so it keeps
        # the launched pid.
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


class WithDragSource:
    """For a test class that drags files from a second X client: the
    client is built once for the class (self.dragsource)."""

    @classmethod
    def setUpClass(cls):
        cls.tools = tempfile.mkdtemp(prefix="vlt-dragsource-")
        cls.dragsource = build_dragsource(cls.tools)
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        shutil.rmtree(cls.tools, ignore_errors=True)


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

    def launch(self, front, *args, cwd=None, env=None, read_only=None, program=None, prefix=()):
        launch = Launch(self.display, self.home, front, args, cwd, env, read_only, program, prefix)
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

    # Windows as the window manager shows them.

    def named(self, title, timeout=20.0):
        def find_window():
            out = self.xdotool("search", "--onlyvisible", "--name", "^" + re.escape(title) + "$", check=False)
            ids = [line for line in out.splitlines() if line]
            return ids[0] if ids else None

        return wait_until(find_window, timeout, what=f"window {title!r}")

    def gone(self, window_id, timeout=20.0):
        wait_until(lambda: window_id not in self.visible_all(), timeout, what=f"window {window_id} to close")

    def visible_all(self):
        """The windows that the window manager shows (on this display only
        the program's, and the drag source where there is one)."""
        out = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST"], env=self.display.env, capture_output=True,
                             text=True).stdout
        return [str(int(h, 16)) for h in re.findall(r"0x[0-9a-f]+", out)]

    def title_of(self, window_id):
        return self.xdotool("getwindowname", window_id, check=False)

    def close(self, window_id):
        """Alt+F4 to the window manager. (Keys sent with --window go to the
        client as synthetic events, which the window manager never sees.)"""
        self.keys(window_id, "alt+F4")

    def keys(self, window_id, *keys):
        self.xdotool("windowactivate", "--sync", window_id, check=False)
        wait_until(lambda: self.xdotool("getactivewindow", check=False) == window_id, 10, what="focus")
        self.xdotool("key", "--clearmodifiers", *keys)

    def type_text(self, window_id, text):
        self.xdotool("windowactivate", "--sync", window_id, check=False)
        self.xdotool("type", "--delay", "20", text)

    def transient_for(self, window_id):
        out = subprocess.run(["xprop", "-id", window_id, "WM_TRANSIENT_FOR"], env=self.display.env,
                             capture_output=True, text=True).stdout
        m = re.search(r"window id # (0x[0-9a-f]+)", out)
        return int(m.group(1), 16) if m else None

    def client_origin(self, window_id):
        """Where the window's content starts on the screen (xwininfo's
        absolute corner; xdotool's geometry is offset by the frame)."""
        out = subprocess.run(["xwininfo", "-id", window_id], env=self.display.env, capture_output=True,
                             text=True).stdout
        x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", out).group(1))
        y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", out).group(1))
        return x, y

    # The toolkit's file chooser and questions.

    def accept(self, window, known=()):
        """Return, as a person presses it again when the chooser was still
        busy with what was typed: until the chooser goes or asks."""
        def done():
            shown = self.visible_all()
            return window not in shown or any(w not in known and w != window for w in shown)

        for _ in range(5):
            self.keys(window, "Return")
            try:
                return wait_until(done, 3, what="the chooser to answer")
            except AssertionError:
                continue
        raise AssertionError("the chooser took no Return")

    def chooser_keys(self, title, path, known=(), location=False):
        """In the chooser titled title: the whole name field replaced by path
        (location: the location field, Ctrl+L, of an open chooser), then Return."""
        window = self.named(title)
        self.keys(window, "ctrl+l" if location else "ctrl+a")
        self.type_text(window, path)
        self.accept(window, [*known, window])
        return window

    def question(self, known):
        """The next new window on the display (a question that has no title)."""
        def find_new():
            fresh = [w for w in self.visible_all() if w not in known]
            return fresh[0] if fresh else None

        return wait_until(find_new, 20, what="a question")

    def drag(self, source, points):
        """Presses in the middle of source, moves through points, releases."""
        sx, sy, sw, sh = self.geometry(source)
        steps = ["mousemove", sx + sw // 2, sy + sh // 2, "mousedown", "1"]
        start = (sx + sw // 2, sy + sh // 2)
        for px, py in points:
            # Small steps, so that the toolkit sees a drag and the target its motions.
            for i in range(1, 9):
                x = start[0] + (px - start[0]) * i // 8
                y = start[1] + (py - start[1]) * i // 8
                steps += ["mousemove", x, y, "sleep", "0.05"]
            start = (px, py)
        steps += ["sleep", "0.3", "mouseup", "1"]
        self.xdotool(*steps)

    # What a screen reader finds: the page's content and the native dialogs.

    def screen(self, launch):
        return self.display.screen(launch.pid)

    def seen(self, launch, timeout=20.0, what="it on the screen", **match):
        """The first node that matches and is on the screen, once there is one."""
        def look():
            return next((n for n in nodes(self.screen(launch)) if matches(n, **match) and shows(n)), None)

        return wait_until(look, timeout, interval=0.2, what=what + f" {match}")

    def not_seen_for(self, launch, seconds, **match):
        """Nothing that matches comes on the screen within seconds."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            hit = next((n for n in nodes(self.screen(launch)) if matches(n, **match) and shows(n)), None)
            if hit is not None:
                raise AssertionError(f"unexpected on the screen: {hit.get('role')} {hit.get('name')!r} "
                                     f"{hit.get('text', '')!r}")
            time.sleep(0.2)

    def click_at(self, x, y):
        self.xdotool("mousemove", "--sync", x, y, "click", "1")

    def click(self, node):
        """A mouse click in the middle of what the node covers."""
        x, y, w, h = node["box"]
        self.click_at(x + w // 2, y + h // 2)

    def press(self, launch, name, role="push button", timeout=20.0):
        """Clicks the button of that name, once it is on the screen."""
        self.click(self.seen(launch, timeout, role=role, name=name))

"""Opened files: the first launch, second launches, the pull and the event."""

import os
import subprocess
import unittest
from concurrent.futures import ThreadPoolExecutor

from harness import E2ETestCase, loopback_only, program_path, wait_until


class OpenedFiles(E2ETestCase):
    def second_launch(self, *args, cwd):
        """A plain launch while the program runs: it hands over and ends with 0."""
        env = dict(self.display.env, **self.home.env())
        r = subprocess.run(loopback_only([program_path("opened"), *args]), cwd=cwd, env=env,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))

    def touch(self, name, folder=None):
        open(os.path.join(folder or self.home.work, name), "w").close()

    def test_queued_before_the_pull_then_sent_after_it(self):
        work = self.home.work
        other = os.path.join(self.home.root, "other")
        os.makedirs(os.path.join(other, "sub"))
        self.touch("hold.txt")
        run = self.launch("opened", "a.vtj", "sub/b.VTC", "notes.txt", "--debug", "../up.vtj", "a.vtj")
        run.window("Veltrisca")
        self.second_launch("sub/c.vtc", "--log", "ignored.log", "d.Vtj", cwd=other)
        self.touch("go.txt")
        story = run.watch("received", lambda v: any(e["via"] == "pull-again" for e in v))
        pull = next(e["batch"] for e in story if e["via"] == "pull")
        self.assertEqual(pull, [f"{work}/a.vtj", f"{work}/sub/b.VTC", f"{work}/../up.vtj", f"{work}/a.vtj",
                                f"{other}/sub/c.vtc", f"{other}/d.Vtj"])
        self.assertEqual(next(e["batch"] for e in story if e["via"] == "pull-again"), [])
        self.assertFalse(os.path.exists(os.path.join(other, "ignored.log")))

        # After the pull: one event per launch that names a figure or a
        # construction, none for a launch without one.
        self.second_launch("e.vtj", cwd=other)
        self.second_launch("nothing.txt", cwd=other)
        self.second_launch(cwd=other)
        self.second_launch('odd "name"\n</script>|x.vtc', cwd=other)
        story = run.watch("received", lambda v: sum(e["via"] == "event" for e in v) >= 2)
        events = [e["batch"] for e in story if e["via"] == "event"]
        self.assertEqual(events, [[f"{other}/e.vtj"], [f'{other}/odd "name"\n</script>|x.vtc']])

    def test_a_second_launch_brings_the_window_forward(self):
        run = self.launch("opened")
        window = run.window("Veltrisca")
        self.xdotool("windowminimize", "--sync", window)
        self.second_launch(cwd=self.home.work)
        wait_until(lambda: self.xdotool("getactivewindow", check=False) == window, timeout=10,
                   what="the main window to come forward")
        state = subprocess.run(["xprop", "-id", window, "_NET_WM_STATE"], env=self.display.env,
                               capture_output=True, text=True).stdout
        self.assertNotIn("_NET_WM_STATE_HIDDEN", state)

    def test_a_new_instance_runs_on_its_own(self):
        primary = self.launch("opened")
        primary.watch("received", lambda v: any(e["via"] == "pull-again" for e in v))
        own = os.path.join(self.home.root, "own")
        os.makedirs(own)
        independent = self.launch("opened", "--new-instance", "x.vtj", cwd=own)
        story = independent.watch("received", lambda v: any(e["via"] == "pull-again" for e in v))
        self.assertEqual(next(e["batch"] for e in story if e["via"] == "pull"), [f"{own}/x.vtj"])
        self.second_launch("y.vtj", cwd=self.home.work)
        got = primary.watch("received", lambda v: any(e["via"] == "event" for e in v))
        self.assertEqual([e["batch"] for e in got if e["via"] == "event"], [[f"{self.home.work}/y.vtj"]])
        with open(os.path.join(own, "received.json"), encoding="utf-8") as f:
            self.assertNotIn("event", f.read())

    def test_a_runtime_folder_that_others_may_enter_is_not_used(self):
        # Anyone could plant a socket there and receive the launches.
        os.chmod(self.home.runtime, 0o777)
        first = self.launch("opened", "a.vtj")
        first.watch("received", lambda v: any(e["via"] == "pull-again" for e in v))
        own = os.path.join(self.home.root, "own")
        os.makedirs(own)
        second = self.launch("opened", "b.vtj", cwd=own)
        story = second.watch("received", lambda v: any(e["via"] == "pull-again" for e in v))
        self.assertEqual(next(e["batch"] for e in story if e["via"] == "pull"), [f"{own}/b.vtj"],
                         "the second launch runs as its own instance")
        why = (f"instance unique : le dossier {self.home.runtime} n'est pas un dossier privé de cet utilisateur "
               "(mode 0700) ; ce lancement s'ouvre seul\n")
        self.assertIn(why, first.errors())
        self.assertIn(why, second.errors())
        self.assertEqual([n for n in os.listdir(self.home.runtime) if n.endswith(".sock")], [])

    def test_a_flood_of_second_launches_racing_the_start(self):
        run = self.launch("opened")
        # Once its window exists the program holds the guard; its page is
        # still starting while the launches come in.
        run.window("Veltrisca")
        count = 100

        def launch(i):
            self.second_launch(f"a{i}.vtj", f"b{i}.vtc", cwd=self.home.work)

        with ThreadPoolExecutor(16) as pool:
            list(pool.map(launch, range(count)))

        def complete(story):
            return sum(len(e["batch"]) for e in story if e["via"] in ("pull", "event")) >= 2 * count

        story = run.watch("received", complete, timeout=60)
        batches = [e["batch"] for e in story if e["via"] in ("pull", "event")]
        paths = [p for b in batches for p in b]
        self.assertEqual(len(paths), 2 * count, "a file was delivered twice")
        work = self.home.work
        self.assertEqual(sorted(paths), sorted([f"{work}/a{i}.vtj" for i in range(count)]
                                               + [f"{work}/b{i}.vtc" for i in range(count)]))
        for i in range(count):  # each launch's files stay together, in order
            a = paths.index(f"{work}/a{i}.vtj")
            self.assertEqual(paths[a + 1], f"{work}/b{i}.vtc")


if __name__ == "__main__":
    unittest.main()

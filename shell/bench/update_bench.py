#!/usr/bin/env python3
"""Download and verification of a 200 MB update package from the local test
server: the updater's own code (vlt_update_download) against `curl` writing
the same file followed by `minisign -V` on it. Prints the median of each
over the runs, their ratio (aim: at most 1.2), and how much the updater's
resident memory grew during the download (aim: less than 16 MB).

    shell/bench/update_bench.py [build-dir] [runs]
"""

import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
MATERIAL = os.path.join(BUILD, "update-test")
SIZE = 200 * 1000 * 1000


def main():
    tool = os.path.join(BUILD, "bench", "vlt_update_download")
    if not os.path.exists(tool):
        print(f"update_bench: build {tool} first (cmake --build {BUILD} --target vlt_update_download)", file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory(prefix="vlt-update-bench-") as work:
        www = os.path.join(work, "www")
        os.makedirs(www)
        package = os.path.join(www, "package")
        with open(package, "wb") as f:
            for _ in range(SIZE // (1 << 20)):
                f.write(os.urandom(1 << 20))
            f.write(os.urandom(SIZE % (1 << 20)))
        sig = package + ".minisig"
        subprocess.run(["minisign", "-S", "-s", os.path.join(MATERIAL, "key.sec"), "-m", package, "-x", sig],
                       check=True, stdin=subprocess.DEVNULL, capture_output=True)
        server = subprocess.Popen(
            [sys.executable, os.path.join(ROOT, "shell", "tests", "update_server.py"), "--root", www,
             "--cert", os.path.join(MATERIAL, "server.pem"), "--key", os.path.join(MATERIAL, "server.key")],
            stdout=subprocess.PIPE, text=True)
        try:
            port = int(server.stdout.readline().split()[1])
            url = f"https://127.0.0.1:{port}/package"
            ours, theirs, growth = [], [], []
            folder = os.path.join(work, "app")
            os.makedirs(folder)
            target = os.path.join(work, "curl-package")
            for _ in range(RUNS):
                out = subprocess.run([tool, url, sig, os.path.join(MATERIAL, "key.pub"),
                                      os.path.join(MATERIAL, "ca.pem"), folder],
                                     check=True, capture_output=True, text=True).stdout
                result = json.loads(out)
                assert result["bytes"] == SIZE, result
                ours.append(result["seconds"])
                growth.append((result["rss_peak_kib"] - result["rss_before_kib"]) / 1024)

                start = time.monotonic()
                subprocess.run(["curl", "-sSf", "--cacert", os.path.join(MATERIAL, "ca.pem"), "-o", target, url],
                               check=True)
                subprocess.run(["minisign", "-Vq", "-p", os.path.join(MATERIAL, "key.pub"), "-m", target, "-x", sig],
                               check=True)
                theirs.append(time.monotonic() - start)
                os.remove(target)
        finally:
            server.kill()
            server.wait()
    a, b = statistics.median(ours), statistics.median(theirs)
    print(f"package: {SIZE} bytes, {RUNS} runs, medians")
    print(f"updater download + verify:     {a:.3f} s")
    print(f"curl -o + minisign -V:         {b:.3f} s")
    print(f"ratio updater / curl+minisign: {a / b:.2f}  (aim <= 1.2)")
    print(f"resident memory growth during the download: {max(growth):.1f} MB at most (aim < 16 MB)")
    return 0


if __name__ == "__main__":
    sys.exit(main())

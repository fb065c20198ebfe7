#!/usr/bin/env python3
"""The walls of shell/src: the program's own parts (lib/) and the window
shell's pure parts (wshell/ outside gtk/) include neither GTK, GLib, GIO,
GDK, gdk-pixbuf, WebKit, libsoup, nor anything under wshell/gtk/.

    walls.py <src-dir>            prints each include that breaks a wall; fails if any
    walls.py --fixture <dir>      the check itself: fails unless exactly the lines
                                  marked "// breaks" in the fixture are reported
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)
# The toolkit's headers, by the folder or name they are included with.
TOOLKIT = re.compile(r"^(gtk|gdk|gdk-pixbuf|glib|gio|gobject|gmodule|webkit2|webkit|jsc|JavaScriptCore|libsoup)"
                     r"([-/.]|$)|^(glib|glib-object|gio|gmodule)[^/]*\.h$")


def walled(rel):
    """Whether a file (relative to src, with /) stands behind the walls."""
    return rel.startswith("lib/") or (rel.startswith("wshell/") and not rel.startswith("wshell/gtk/"))


def breaks(src):
    found = []
    for folder, _, names in os.walk(src):
        for name in sorted(names):
            if not name.endswith((".h", ".hpp", ".cpp", ".cc", ".inc")):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            if not walled(rel):
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for m in INCLUDE.finditer(text):
                kind, header = m.group(1), m.group(2)
                line = text.count("\n", 0, m.start()) + 1
                if TOOLKIT.match(header):
                    found.append(f"{rel}:{line}: includes the toolkit's <{header}>")
                    continue
                if kind != '"':
                    continue
                # A quoted include is found beside the file or from src/.
                for base in (os.path.dirname(rel), ""):
                    target = os.path.normpath(os.path.join(base, header)).replace(os.sep, "/")
                    if target.startswith("wshell/gtk/") and os.path.exists(os.path.join(src, target)):
                        found.append(f"{rel}:{line}: includes \"{header}\", which is under wshell/gtk/")
                        break
    return found


def marked(src):
    lines = set()
    for folder, _, names in os.walk(src):
        for name in names:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            with open(path, encoding="utf-8") as f:
                for n, text in enumerate(f, 1):
                    if text.rstrip().endswith("// breaks"):
                        lines.add(f"{rel}:{n}")
    return lines


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--fixture":
        reported = {line.split(": ", 1)[0] for line in breaks(sys.argv[2])}
        expected = marked(sys.argv[2])
        for line in sorted(expected - reported):
            print(f"{line}: not reported")
        for line in sorted(reported - expected):
            print(f"{line}: reported, but not marked")
        sys.exit(1 if reported != expected else 0)
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    found = breaks(sys.argv[1])
    for line in found:
        print(line)
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()

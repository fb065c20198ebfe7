"""Prints, as one JSON value, what a screen reader finds in the windows of one
process: for each accessible its role, name, text, states and place on the
screen, with its children. Run with a Python that has PyGObject and the
AT-SPI typelib (Debian's python3-gi and gir1.2-atspi-2.0), on the session bus
of the test display.

    a11y.py PID
"""

import json
import sys
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

warnings.simplefilter("ignore", DeprecationWarning)

# The drawing's own shapes say nothing to a reader; stop there.
LEAF_ROLES = {"image", "graphic"}
WANTED_STATES = {"checked", "focused", "showing", "visible", "sensitive", "active", "modal", "selected"}


def node(acc, depth):
    try:
        out = {"role": acc.get_role_name(), "name": acc.get_name() or ""}
    except Exception:  # an accessible that went away meanwhile
        return None
    try:
        if acc.get_text_iface() is not None:
            out["text"] = Atspi.Text.get_text(acc, 0, Atspi.Text.get_character_count(acc))
    except Exception:
        pass
    try:
        attrs = acc.get_attributes() or {}
        for key in ("tag", "id", "class", "xml-roles"):
            if key in attrs:
                out.setdefault("attrs", {})[key] = attrs[key]
        locale = acc.get_object_locale()
        if locale:
            out["locale"] = locale
    except Exception:
        pass
    try:
        states = acc.get_state_set()
        out["states"] = sorted(s.value_nick for s in Atspi.StateType.__enum_values__.values()
                               if s.value_nick in WANTED_STATES and states.contains(s))
    except Exception:
        pass
    if out["role"] != "application":  # the application has no place of its own
        try:
            box = Atspi.Component.get_extents(acc, Atspi.CoordType.SCREEN)
            out["box"] = [box.x, box.y, box.width, box.height]
        except Exception:
            pass
    if depth < 60 and out["role"] not in LEAF_ROLES:
        children = []
        try:
            count = acc.get_child_count()
        except Exception:
            count = 0
        for i in range(count):
            try:
                child = acc.get_child_at_index(i)
            except Exception:
                continue
            if child is not None:
                n = node(child, depth + 1)
                if n is not None:
                    children.append(n)
        if children:
            out["children"] = children
    return out


def main():
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    windows = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is None or app.get_process_id() != pid:
                continue
        except Exception:
            continue
        tree = node(app, 0)
        if tree:
            windows += tree.get("children", [])
    json.dump(windows, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()

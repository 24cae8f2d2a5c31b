#!/usr/bin/python3
"""gnome-dialog.py TITLE BUTTON

Answers a dialog of the running GNOME session the way a keyboard user does: waits until a
window titled TITLE is shown, presses Tab on mutter's seat (real key events
through org.gnome.Mutter.RemoteDesktop, see mutter-key.py) until the button named BUTTON
has the keyboard focus, then Space, and returns once the window is gone. What it sees
comes from the accessibility tree (AT-SPI), as a screen reader sees it; each step is
printed. Exit status: 0 answered, 1 no RemoteDesktop, 2 bad usage, 3 the dialog never
showed or BUTTON never took the focus (what was seen is printed).
"""
import importlib.util
import os
import sys
import time

import dbus
import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

KEY_TAB = 15
KEY_SPACE = 57
# A step that shows no effect by then is taken as a key the seat lost and pressed again;
# a key that was only slow costs one more round of the dialog's focus chain, no more.
RESEND_AFTER = 2.0
LIMIT = 90.0  # seconds for the whole answer on a loaded machine
MAX_KEYS = 40


def load_mutter_key():
    here = os.path.dirname(os.path.abspath(__file__))
    sys.dont_write_bytecode = True  # nothing left behind in the source tree
    spec = importlib.util.spec_from_file_location("mutter_key", os.path.join(here, "mutter-key.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def frames(title):
    """The windows titled title, of any application."""
    desktop = Atspi.get_desktop(0)
    # What the tree says now, not what was read before: windows and states change.
    desktop.clear_cache()
    found = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            for j in range(app.get_child_count()):
                window = app.get_child_at_index(j)
                if window is not None and window.get_name() == title:
                    found.append(window)
        except GLib.Error:
            continue  # an application that went away meanwhile
    return found


def focused(node, depth=0):
    """The widget under node that has the keyboard focus, or None."""
    if node is None or depth > 40:
        return None
    try:
        if node.get_state_set().contains(Atspi.StateType.FOCUSED):
            return node
        for i in range(node.get_child_count()):
            hit = focused(node.get_child_at_index(i), depth + 1)
            if hit is not None:
                return hit
    except GLib.Error:
        return None
    return None


def describe(node):
    return "nothing" if node is None else "%s '%s'" % (node.get_role_name(), node.get_name())


class Dialog:
    def __init__(self, title):
        self.title = title

    def window(self):
        shown = frames(self.title)
        return shown[0] if shown else None

    def shown(self):
        window = self.window()
        return window is not None and window.get_state_set().contains(Atspi.StateType.SHOWING)

    def focus(self):
        return describe(focused(self.window()))


def wait(condition, limit):
    """Polls condition until it holds or limit seconds passed; True if it held."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[0], file=sys.stderr)
        return 2
    title, button = argv[1], argv[2]
    start = time.monotonic()
    left = lambda: max(0.0, LIMIT - (time.monotonic() - start))  # noqa: E731
    dialog = Dialog(title)
    if not wait(dialog.shown, left()):
        print("gnome-dialog.py: no window '%s' within %.0f s" % (title, LIMIT), file=sys.stderr)
        return 3
    print("shown: '%s' after %.2f s, focus on %s" % (title, time.monotonic() - start, dialog.focus()), flush=True)

    mutter_key = load_mutter_key()
    try:
        bus = dbus.SessionBus()
        desktop = dbus.Interface(bus.get_object(mutter_key.NAME, "/org/gnome/Mutter/RemoteDesktop"), mutter_key.NAME)
        session = dbus.Interface(bus.get_object(mutter_key.NAME, desktop.CreateSession()), mutter_key.NAME + ".Session")
        session.Start()
    except dbus.DBusException as error:
        print("gnome-dialog.py: %s" % error, file=sys.stderr)
        return 1
    # The seat's new keyboard loses its first key: a harmless one goes first.
    mutter_key.tap(session, [mutter_key.HARMLESS])

    # Older AT-SPI calls the role "push button", newer "button".
    wants = ["%s '%s'" % (role, button) for role in ("button", "push button")]
    want = wants[0]
    seen = []
    keys = 0
    # Tab moves the focus round the dialog; Space presses the button once it has it. A key
    # the seat lost shows no effect and is pressed again.
    while dialog.window() is not None:
        if keys == MAX_KEYS or left() == 0:
            print("gnome-dialog.py: '%s' not answered with %s; focus seen on: %s" % (title, want, ", ".join(seen)),
                  file=sys.stderr)
            session.Stop()
            return 3
        before = dialog.focus()
        keys += 1
        if before in wants:
            mutter_key.tap(session, [KEY_SPACE])
            print("Space on %s" % want, flush=True)
            wait(lambda: dialog.window() is None, min(RESEND_AFTER, left()))
        else:
            mutter_key.tap(session, [KEY_TAB])
            wait(lambda: dialog.focus() != before, min(RESEND_AFTER, left()))
            seen.append(dialog.focus())
            print("Tab: focus on %s" % seen[-1], flush=True)
    print("closed after %.2f s" % (time.monotonic() - start), flush=True)
    session.Stop()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

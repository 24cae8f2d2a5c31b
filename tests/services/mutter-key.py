#!/usr/bin/python3
"""mutter-key.py EVDEV_CODE...

Presses and releases each key (evdev codes) on the running gnome-shell/mutter of the
session bus through org.gnome.Mutter.RemoteDesktop, as a keyboard of the seat would. The
first key of a new session is lost, so a harmless one (F24) goes first. The session ends
with this process. Exit status: 0 done, 1 no RemoteDesktop, 2 bad usage.
"""
import sys

import dbus

NAME = "org.gnome.Mutter.RemoteDesktop"
HARMLESS = 194  # KEY_F24


def main(argv):
    try:
        codes = [int(a) for a in argv[1:]]
    except ValueError:
        codes = []
    if not codes:
        print("usage: mutter-key.py EVDEV_CODE...", file=sys.stderr)
        return 2
    try:
        bus = dbus.SessionBus()
        desktop = dbus.Interface(bus.get_object(NAME, "/org/gnome/Mutter/RemoteDesktop"), NAME)
        session = dbus.Interface(bus.get_object(NAME, desktop.CreateSession()), NAME + ".Session")
        session.Start()
    except dbus.DBusException as error:
        print("mutter-key.py: %s" % error, file=sys.stderr)
        return 1
    for code in [HARMLESS] + codes:
        session.NotifyKeyboardKeycode(dbus.UInt32(code), True)
        session.NotifyKeyboardKeycode(dbus.UInt32(code), False)
    session.Stop()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

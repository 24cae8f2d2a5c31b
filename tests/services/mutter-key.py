#!/usr/bin/python3
"""mutter-key.py [--hold SECONDS] EVDEV_CODE... | mutter-key.py --stdin

Presses and releases each key (evdev codes) on the running gnome-shell/mutter of the
session bus through org.gnome.Mutter.RemoteDesktop, as a keyboard of the seat would. The
first key of a new session is lost, so a harmless one (F24) goes first. The session ends
with this process. With --stdin one session serves every line read (codes separated by
spaces), and "done" is printed after each: the seat keeps one keyboard throughout, as a
real one stays plugged in, where a session per press would plug one in and out each time
(and the focused window would see its keyboard leave). With --hold each key stays down
for SECONDS before it is released, as a user holds a key to talk (past the keyboard's
repeat delay). Exit status: 0 done, 1 no RemoteDesktop, 2 bad usage.
"""
import sys
import time

import dbus

NAME = "org.gnome.Mutter.RemoteDesktop"
HARMLESS = 194  # KEY_F24


def tap(session, codes, hold=0.0):
    for code in codes:
        session.NotifyKeyboardKeycode(dbus.UInt32(code), True)
        if hold:
            time.sleep(hold)
        session.NotifyKeyboardKeycode(dbus.UInt32(code), False)


def main(argv):
    serve = argv[1:] == ["--stdin"]
    args = argv[1:]
    hold = 0.0
    try:
        if args[:1] == ["--hold"]:
            hold = float(args[1])
            args = args[2:]
        codes = [] if serve else [int(a) for a in args]
    except (ValueError, IndexError):
        codes = []
    if not codes and not serve:
        print("usage: mutter-key.py [--hold SECONDS] EVDEV_CODE...", file=sys.stderr)
        return 2
    try:
        bus = dbus.SessionBus()
        desktop = dbus.Interface(bus.get_object(NAME, "/org/gnome/Mutter/RemoteDesktop"), NAME)
        session = dbus.Interface(bus.get_object(NAME, desktop.CreateSession()), NAME + ".Session")
        session.Start()
    except dbus.DBusException as error:
        print("mutter-key.py: %s" % error, file=sys.stderr)
        return 1
    tap(session, [HARMLESS])
    tap(session, codes, hold)
    if serve:
        print("done", flush=True)
        for line in sys.stdin:
            try:
                tap(session, [int(a) for a in line.split()])
            except ValueError:
                print("mutter-key.py: not an evdev code: %s" % line.strip(), file=sys.stderr)
                return 2
            print("done", flush=True)
    session.Stop()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

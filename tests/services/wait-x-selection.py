#!/usr/bin/env python3
"""wait-x-selection.py SELECTION TIMEOUT_SECONDS

Waits until the X selection SELECTION (e.g. _NET_SYSTEM_TRAY_S0) on $DISPLAY has an
owner. Exits 0 once it has, 1 on timeout or when the display cannot be opened. Uses
libX11 through ctypes because none of the X command-line tools reports selection owners.
"""
import ctypes
import ctypes.util
import sys
import time


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[0], file=sys.stderr)
        return 2
    selection = sys.argv[1].encode()
    deadline = time.monotonic() + float(sys.argv[2])

    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XGetSelectionOwner.restype = ctypes.c_ulong
    xlib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

    display = xlib.XOpenDisplay(None)
    if not display:
        print("wait-x-selection: cannot open the X display", file=sys.stderr)
        return 1
    try:
        atom = xlib.XInternAtom(display, selection, 0)
        while True:
            if xlib.XGetSelectionOwner(display, atom) != 0:
                return 0
            if time.monotonic() >= deadline:
                return 1
            time.sleep(0.01)
    finally:
        xlib.XCloseDisplay(display)


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
# A RemoteDesktop portal backend for the real portal frontend on a private session bus,
# standing in for the desktop's consent dialog, which nobody can click in a test. It owns
# org.freedesktop.impl.portal.desktop.talvotest, answers Start as told, hands out restore
# data, and records what reaches it. Controlled through org.talvo.test.FakePortal on
# /org/talvo/test: SetStartAnswer(u) (0 granted, 1 cancelled, 2 failed) and Events() -> as,
# one line per call: "create", "select restore=<data|none>", "start restore=<data|none>",
# "key <code> <state>". Prints "ready" once it owns its name.
#
# With --mutter a granted session types for real: Start opens a session of mutter's own
# org.gnome.Mutter.RemoteDesktop (what GNOME's backend does once the user consents), and
# every NotifyKeyboardKeycode is forwarded to it, so the keys reach the focused window of
# the running gnome-shell. Its events are recorded as without the option.
#
# With --frontend it plays the frontend's part as well, as a RemoteDesktop portal of
# version 2 on org.freedesktop.portal.Desktop, for where the installed frontend predates
# restore tokens (Debian 12's is version 1). Its tokens are "token-<n>", and its events
# name the token a client sent: "select restore=<token|none>".
#
# With --global-shortcuts it is a GlobalShortcuts backend instead, on
# org.freedesktop.impl.portal.desktop.talvoshortcuts, standing in for the desktop's
# confirmation dialog: BindShortcuts answers as told and binds what it was asked,
# ListShortcuts lists what is bound. Controlled through org.talvo.test.FakeShortcuts on
# /org/talvo/test: SetBindAnswer(u response, b bind) (the code BindShortcuts gives, and
# whether it binds at all; GNOME 48 gives 2 for a shortcut it did bind), Hang(s method)
# ("CreateSession" or "BindShortcuts" is not answered from then on: a backend that hangs,
# or a dialog left open), Finish() (the calls held so far answer, as told), Press(s id) and Release(s id) (Activated and Deactivated on
# the last session), Events() -> as: "create app=<id>", "bind <id> trigger=<preferred|none>",
# "list", "close".
#
# The backend serves org.freedesktop.impl.portal.Clipboard too (for a frontend that has the
# Clipboard portal): a session that asked for it before Start gets clipboard_enabled.
# Events: "clipboard requested", "selection <type,type,...>", "written <serial> <text>"
# once a client's pipe reaches its end, "write done <serial> <true|false>". Control:
# Paste(s type) plays a program pasting (SelectionTransfer to the last session that set
# the selection), TakeClipboard() another program copying (SelectionOwnerChanged).
import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

IMPL = "org.freedesktop.impl.portal.RemoteDesktop"
SESSION = "org.freedesktop.impl.portal.Session"
PROPS = "org.freedesktop.DBus.Properties"


def restore_of(options):
    data = options.get("restore_data")
    return "none" if data is None else str(data[2])


class Session(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)

    @dbus.service.method(SESSION, in_signature="", out_signature="")
    def Close(self):
        self.remove_from_connection()

    @dbus.service.signal(SESSION, signature="")
    def Closed(self):
        pass


CLIPBOARD = "org.freedesktop.impl.portal.Clipboard"


class ClipboardSection(dbus.service.Object):
    """The backend's Clipboard interface, on the same object as its RemoteDesktop."""

    clipboard_sessions = None  # sessions that requested the clipboard
    selection_owner = None  # the session that set the selection last
    serials = 0

    def clipboard_results(self, session_handle, results):
        if self.clipboard_sessions and str(session_handle) in self.clipboard_sessions:
            results["clipboard_enabled"] = dbus.Boolean(True)

    @dbus.service.method(CLIPBOARD, in_signature="oa{sv}", out_signature="")
    def RequestClipboard(self, session_handle, options):
        self.events.append("clipboard requested")
        if self.clipboard_sessions is None:
            self.clipboard_sessions = set()
        self.clipboard_sessions.add(str(session_handle))

    @dbus.service.method(CLIPBOARD, in_signature="oa{sv}", out_signature="")
    def SetSelection(self, session_handle, options):
        self.events.append("selection " + ",".join(str(t) for t in options.get("mime_types", [])))
        self.selection_owner = str(session_handle)

    @dbus.service.method(CLIPBOARD, in_signature="ou", out_signature="h")
    def SelectionWrite(self, session_handle, serial):
        read_end, write_end = os.pipe()
        handed = dbus.types.UnixFd(write_end)
        os.close(write_end)
        received = bytearray()

        def readable(fd, condition):
            chunk = os.read(fd, 65536)
            if chunk:
                received.extend(chunk)
                return True
            self.events.append("written %d %s" % (serial, received.decode("utf-8", "replace")))
            os.close(fd)
            return False

        GLib.io_add_watch(read_end, GLib.IO_IN | GLib.IO_HUP, readable)
        return handed

    @dbus.service.method(CLIPBOARD, in_signature="oub", out_signature="")
    def SelectionWriteDone(self, session_handle, serial, success):
        self.events.append("write done %d %s" % (serial, "true" if success else "false"))

    @dbus.service.method(CLIPBOARD, in_signature="os", out_signature="h")
    def SelectionRead(self, session_handle, mime_type):
        raise dbus.exceptions.DBusException("no other program's clipboard here")

    @dbus.service.signal(CLIPBOARD, signature="osu")
    def SelectionTransfer(self, session_handle, mime_type, serial):
        pass

    @dbus.service.signal(CLIPBOARD, signature="oa{sv}")
    def SelectionOwnerChanged(self, session_handle, options):
        pass


class Portal(ClipboardSection):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.bus = bus
        self.answer = 0
        self.events = []
        self.grants = 0
        self.sessions = []

    @dbus.service.method(IMPL, in_signature="oosa{sv}", out_signature="ua{sv}")
    def CreateSession(self, handle, session_handle, app_id, options):
        self.events.append("create")
        self.sessions.append(Session(self.bus, session_handle))
        return dbus.UInt32(0), dbus.Dictionary({}, signature="sv")

    @dbus.service.method(IMPL, in_signature="oosa{sv}", out_signature="ua{sv}")
    def SelectDevices(self, handle, session_handle, app_id, options):
        self.events.append("select restore=" + restore_of(options))
        return dbus.UInt32(0), dbus.Dictionary({}, signature="sv")

    @dbus.service.method(IMPL, in_signature="oossa{sv}", out_signature="ua{sv}")
    def Start(self, handle, session_handle, app_id, parent_window, options):
        self.events.append("start restore=" + restore_of(options))
        if self.answer != 0:
            return dbus.UInt32(self.answer), dbus.Dictionary({}, signature="sv")
        self.grants += 1
        results = {
            "devices": dbus.UInt32(1),
            "persist_mode": dbus.UInt32(2),
            "restore_data": dbus.Struct(
                ("talvotest", dbus.UInt32(1), dbus.String("grant-%d" % self.grants, variant_level=1)),
                signature="suv"),
        }
        self.clipboard_results(session_handle, results)
        return dbus.UInt32(0), dbus.Dictionary(results, signature="sv")

    @dbus.service.method(IMPL, in_signature="oa{sv}iu", out_signature="")
    def NotifyKeyboardKeycode(self, session_handle, options, keycode, state):
        self.events.append("key %d %d" % (keycode, state))

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return dbus.Dictionary({"AvailableDeviceTypes": dbus.UInt32(7), "version": dbus.UInt32(2)}, signature="sv")


class ClipboardControl(dbus.service.Object):
    """Plays the other programs on the clipboard."""

    @dbus.service.method("org.talvo.test.FakePortal", in_signature="s", out_signature="")
    def Paste(self, mime_type):
        self.portal.serials += 1
        self.portal.SelectionTransfer(dbus.ObjectPath(self.portal.selection_owner), mime_type,
                                      dbus.UInt32(self.portal.serials))

    @dbus.service.method("org.talvo.test.FakePortal", in_signature="", out_signature="")
    def TakeClipboard(self):
        self.portal.SelectionOwnerChanged(
            dbus.ObjectPath(self.portal.selection_owner),
            dbus.Dictionary({"mime_types": dbus.Array(["text/plain"], signature="s"),
                             "session_is_owner": dbus.Boolean(False)}, signature="sv"))


class Control(ClipboardControl):
    def __init__(self, bus, portal):
        super().__init__(bus, "/org/talvo/test")
        self.portal = portal

    @dbus.service.method("org.talvo.test.FakePortal", in_signature="u", out_signature="")
    def SetStartAnswer(self, answer):
        self.portal.answer = int(answer)

    @dbus.service.method("org.talvo.test.FakePortal", in_signature="", out_signature="as")
    def Events(self):
        return dbus.Array(self.portal.events, signature="s")


# Consent given, keys into mutter: the part of GNOME's own backend after its dialog.
MUTTER = "org.gnome.Mutter.RemoteDesktop"


class MutterKeyboard:
    def __init__(self, bus):
        self.bus = bus
        self.sessions = {}

    def start(self, session_handle):
        desktop = dbus.Interface(self.bus.get_object(MUTTER, "/org/gnome/Mutter/RemoteDesktop"), MUTTER)
        session = dbus.Interface(self.bus.get_object(MUTTER, desktop.CreateSession()), MUTTER + ".Session")
        session.Start()
        self.sessions[str(session_handle)] = session

    def key(self, session_handle, keycode, state):
        session = self.sessions.get(str(session_handle))
        if session is not None:
            session.NotifyKeyboardKeycode(dbus.UInt32(keycode), state != 0)

    def stop(self, session_handle):
        session = self.sessions.pop(str(session_handle), None)
        if session is not None:
            session.Stop()


class ForwardingPortal(Portal):
    def __init__(self, bus):
        super().__init__(bus)
        self.mutter = MutterKeyboard(bus)

    @dbus.service.method(IMPL, in_signature="oossa{sv}", out_signature="ua{sv}")
    def Start(self, handle, session_handle, app_id, parent_window, options):
        response, results = Portal.Start(self, handle, session_handle, app_id, parent_window, options)
        if response == 0:
            try:
                self.mutter.start(session_handle)
            except dbus.DBusException as error:
                print("fake-portal-backend: mutter's RemoteDesktop: %s" % error, file=sys.stderr, flush=True)
                return dbus.UInt32(2), dbus.Dictionary({}, signature="sv")
        return response, results

    @dbus.service.method(IMPL, in_signature="oa{sv}iu", out_signature="")
    def NotifyKeyboardKeycode(self, session_handle, options, keycode, state):
        Portal.NotifyKeyboardKeycode(self, session_handle, options, keycode, state)
        self.mutter.key(session_handle, keycode, state)


FRONT = "org.freedesktop.portal.RemoteDesktop"


class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, response, results):
        pass


class Frontend(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.bus = bus
        self.answer = 0
        self.events = []
        self.tokens = 0
        self.persist = {}

    def respond(self, sender, options, response, results):
        path = "/org/freedesktop/portal/desktop/request/%s/%s" % (
            sender[1:].replace(".", "_"), options["handle_token"])
        request = Request(self.bus, path)

        def emit():
            request.Response(dbus.UInt32(response), dbus.Dictionary(results, signature="sv"))
            request.remove_from_connection()
            return False

        GLib.idle_add(emit)
        return dbus.ObjectPath(path)

    @dbus.service.method(FRONT, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        self.events.append("create")
        session = "/org/freedesktop/portal/desktop/session/%s/%s" % (
            sender[1:].replace(".", "_"), options["session_handle_token"])
        Session(self.bus, session)
        return self.respond(sender, options, 0, {"session_handle": dbus.String(session)})

    @dbus.service.method(FRONT, in_signature="oa{sv}", out_signature="o", sender_keyword="sender")
    def SelectDevices(self, session, options, sender=None):
        self.events.append("select restore=%s" % options.get("restore_token", "none"))
        self.persist[str(session)] = int(options.get("persist_mode", 0))
        return self.respond(sender, options, 0, {})

    @dbus.service.method(FRONT, in_signature="osa{sv}", out_signature="o", sender_keyword="sender")
    def Start(self, session, parent_window, options, sender=None):
        self.events.append("start")
        if self.answer != 0:
            return self.respond(sender, options, self.answer, {})
        results = {"devices": dbus.UInt32(1)}
        if self.persist.get(str(session)) == 2:
            self.tokens += 1
            results["restore_token"] = dbus.String("token-%d" % self.tokens)
        return self.respond(sender, options, 0, results)

    @dbus.service.method(FRONT, in_signature="oa{sv}iu", out_signature="")
    def NotifyKeyboardKeycode(self, session, options, keycode, state):
        self.events.append("key %d %d" % (keycode, state))

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return dbus.UInt32(2, variant_level=1)


# --- GlobalShortcuts backend (--global-shortcuts) ---

SHORTCUTS_IMPL = "org.freedesktop.impl.portal.GlobalShortcuts"


class ShortcutsSession(dbus.service.Object):
    def __init__(self, bus, path, portal):
        super().__init__(bus, path)
        self.portal = portal

    @dbus.service.method(SESSION, in_signature="", out_signature="")
    def Close(self):
        self.portal.events.append("close")
        self.remove_from_connection()

    @dbus.service.signal(SESSION, signature="")
    def Closed(self):
        pass


class ShortcutsPortal(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.bus = bus
        self.response = 0
        self.binds = True
        self.events = []
        self.bound = {}
        self.session = None
        self.hang = set()  # methods never answered: a backend that hangs, a dialog left open
        self.hung = []

    def listing(self):
        return dbus.Array([dbus.Struct((i, dbus.Dictionary({"description": dbus.String(d),
                                                             "trigger_description": dbus.String(t)},
                                                            signature="sv")), signature="sa{sv}")
                           for i, (d, t) in self.bound.items()], signature="(sa{sv})")

    def answers(self, method, finish):
        """Finishes the call, or for a method told to hang keeps it open until Finish()."""
        if method in self.hang:
            self.hung.append(finish)
            return
        finish()

    @dbus.service.method(SHORTCUTS_IMPL, in_signature="oosa{sv}", out_signature="ua{sv}",
                         async_callbacks=("reply", "error"))
    def CreateSession(self, handle, session_handle, app_id, options, reply=None, error=None):
        self.events.append("create app=%s" % app_id)
        self.session = session_handle
        self.bound = {}
        ShortcutsSession(self.bus, session_handle, self)
        self.answers("CreateSession", lambda: reply(dbus.UInt32(0), dbus.Dictionary({}, signature="sv")))

    @dbus.service.method(SHORTCUTS_IMPL, in_signature="ooa(sa{sv})sa{sv}", out_signature="ua{sv}",
                         async_callbacks=("reply", "error"))
    def BindShortcuts(self, handle, session_handle, shortcuts, parent_window, options, reply=None, error=None):
        for shortcut_id, props in shortcuts:
            self.events.append("bind %s trigger=%s" % (shortcut_id, props.get("preferred_trigger", "none")))

        def finish():
            for shortcut_id, props in shortcuts:
                if self.binds:
                    trigger = str(props.get("preferred_trigger", "none"))
                    self.bound[str(shortcut_id)] = (str(props.get("description", "")), "Bound " + trigger)
            results = {"shortcuts": self.listing()} if self.response == 0 else {}
            reply(dbus.UInt32(self.response), dbus.Dictionary(results, signature="sv"))

        self.answers("BindShortcuts", finish)

    @dbus.service.method(SHORTCUTS_IMPL, in_signature="oo", out_signature="ua{sv}")
    def ListShortcuts(self, handle, session_handle):
        self.events.append("list")
        return dbus.UInt32(0), dbus.Dictionary({"shortcuts": self.listing()}, signature="sv")

    @dbus.service.signal(SHORTCUTS_IMPL, signature="osta{sv}")
    def Activated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(SHORTCUTS_IMPL, signature="osta{sv}")
    def Deactivated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return dbus.UInt32(1, variant_level=1)


class ShortcutsControl(dbus.service.Object):
    def __init__(self, bus, portal):
        super().__init__(bus, "/org/talvo/test")
        self.portal = portal
        self.time = 0

    @dbus.service.method("org.talvo.test.FakeShortcuts", in_signature="ub", out_signature="")
    def SetBindAnswer(self, response, binds):
        self.portal.response = int(response)
        self.portal.binds = bool(binds)

    @dbus.service.method("org.talvo.test.FakeShortcuts", in_signature="s", out_signature="")
    def Hang(self, method):
        self.portal.hang.add(str(method))

    @dbus.service.method("org.talvo.test.FakeShortcuts", in_signature="", out_signature="")
    def Finish(self):
        self.portal.hang.clear()
        hung, self.portal.hung = self.portal.hung, []
        for finish in hung:
            finish()

    def fire(self, signal, shortcut_id):
        self.time += 10
        signal(dbus.ObjectPath(self.portal.session), shortcut_id, dbus.UInt64(self.time),
               dbus.Dictionary({}, signature="sv"))

    @dbus.service.method("org.talvo.test.FakeShortcuts", in_signature="s", out_signature="")
    def Press(self, shortcut_id):
        self.fire(self.portal.Activated, shortcut_id)

    @dbus.service.method("org.talvo.test.FakeShortcuts", in_signature="s", out_signature="")
    def Release(self, shortcut_id):
        self.fire(self.portal.Deactivated, shortcut_id)

    @dbus.service.method("org.talvo.test.FakeShortcuts", in_signature="", out_signature="as")
    def Events(self):
        return dbus.Array(self.portal.events, signature="s")


def main_shortcuts():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = ShortcutsPortal(bus)
    ShortcutsControl(bus, portal)
    name = dbus.service.BusName("org.freedesktop.impl.portal.desktop.talvoshortcuts", bus)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name

# --- end of the GlobalShortcuts backend ---


def main():
    if "--global-shortcuts" in sys.argv[1:]:
        main_shortcuts()
        return
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    frontend = "--frontend" in sys.argv[1:]
    if frontend:
        portal = Frontend(bus)
    elif "--mutter" in sys.argv[1:]:
        portal = ForwardingPortal(bus)
    else:
        portal = Portal(bus)
    Control(bus, portal)
    name = dbus.service.BusName(
        "org.freedesktop.portal.Desktop" if frontend else "org.freedesktop.impl.portal.desktop.talvotest", bus)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name


main()

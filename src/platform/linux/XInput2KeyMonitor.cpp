#include "platform/linux/XInput2KeyMonitor.h"

#include "platform/linux/SyntheticKeyLedger.h"

#include <QByteArray>
#include <QSocketNotifier>

#include <set>

// X11 after Qt: its headers define None, Bool, Status, KeyPress...
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <xkbcommon/xkbcommon.h>

namespace talvo {
namespace {

void setMaskBit(unsigned char* mask, int event) {
    mask[event >> 3] = static_cast<unsigned char>(mask[event >> 3] | (1u << (event & 7)));
}

}  // namespace

struct XInput2KeyMonitor::Connection {
    Display* display = nullptr;
    int xiOpcode = -1;
    int xkbEventBase = -1;
    int group = 0;
    // The slave keyboards through which XTest clients send keys.
    std::set<int> xtestKeyboards;

    ~Connection() {
        if (display) XCloseDisplay(display);
    }
};

XInput2KeyMonitor::XInput2KeyMonitor(SyntheticKeyLedger& ownKeys) : ownKeys_(ownKeys) {}

XInput2KeyMonitor::~XInput2KeyMonitor() {
    notifier_.reset();
    x_.reset();
}

KeyMonitor::Availability XInput2KeyMonitor::start(Handler handler) {
    handler_ = std::move(handler);
    auto x = std::make_unique<Connection>();
    x->display = XOpenDisplay(nullptr);
    if (!x->display) return Availability::NoDisplay;
    Display* d = x->display;

    int eventBase = 0;
    int errorBase = 0;
    if (!XQueryExtension(d, "XInputExtension", &x->xiOpcode, &eventBase, &errorBase)) return Availability::NoXInput2;
    // 2.2: raw events keep coming while another client has grabbed the keyboard.
    int major = 2;
    int minor = 2;
    if (XIQueryVersion(d, &major, &minor) != Success || major < 2) return Availability::NoXInput2;

    // Master devices only: with every device each key would arrive twice.
    unsigned char rawMask[XIMaskLen(XI_LASTEVENT)] = {};
    setMaskBit(rawMask, XI_RawKeyPress);
    setMaskBit(rawMask, XI_RawKeyRelease);
    unsigned char hierarchyMask[XIMaskLen(XI_LASTEVENT)] = {};
    setMaskBit(hierarchyMask, XI_HierarchyChanged);
    XIEventMask masks[2] = {{XIAllMasterDevices, sizeof rawMask, rawMask},
                            {XIAllDevices, sizeof hierarchyMask, hierarchyMask}};
    XISelectEvents(d, XDefaultRootWindow(d), masks, 2);

    // The layout's group decides a key's text; follow its changes instead of asking.
    int xkbOpcode = 0;
    int xkbError = 0;
    int xkbMajor = XkbMajorVersion;
    int xkbMinor = XkbMinorVersion;
    if (XkbQueryExtension(d, &xkbOpcode, &x->xkbEventBase, &xkbError, &xkbMajor, &xkbMinor)) {
        XkbSelectEventDetails(d, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask, XkbGroupStateMask);
        const unsigned long mapEvents = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
        XkbSelectEvents(d, XkbUseCoreKbd, mapEvents, mapEvents);
        XkbStateRec state{};
        if (XkbGetState(d, XkbUseCoreKbd, &state) == Success) x->group = state.group;
    } else {
        x->xkbEventBase = -1;
    }

    x_ = std::move(x);
    refreshDevices();
    notifier_ = std::make_unique<QSocketNotifier>(XConnectionNumber(d), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { readEvents(); });
    // Round trips above may have queued events already; the socket will not announce them.
    readEvents();
    return Availability::Running;
}

void XInput2KeyMonitor::refreshDevices() {
    x_->xtestKeyboards.clear();
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(x_->display, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
        // The server names them "<master> XTEST keyboard".
        if (devices[i].use == XISlaveKeyboard && QByteArray(devices[i].name).endsWith(" XTEST keyboard")) {
            x_->xtestKeyboards.insert(devices[i].deviceid);
        }
    }
    if (devices) XIFreeDeviceInfo(devices);
}

void XInput2KeyMonitor::readEvents() {
    Display* d = x_->display;
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        XGenericEventCookie& cookie = event.xcookie;
        if (cookie.type == GenericEvent && cookie.extension == x_->xiOpcode) {
            if (!XGetEventData(d, &cookie)) continue;
            switch (cookie.evtype) {
                case XI_RawKeyPress:
                case XI_RawKeyRelease: {
                    const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
                    onRawKey(raw->sourceid, static_cast<unsigned>(raw->detail), cookie.evtype == XI_RawKeyPress);
                    break;
                }
                case XI_HierarchyChanged: refreshDevices(); break;
                default: break;
            }
            XFreeEventData(d, &cookie);
        } else if (x_->xkbEventBase >= 0 && event.type == x_->xkbEventBase) {
            auto* xkb = reinterpret_cast<XkbEvent*>(&event);
            if (xkb->any.xkb_type == XkbStateNotify) {
                x_->group = xkb->state.group;
            } else if (xkb->any.xkb_type == XkbMapNotify) {
                XkbRefreshKeyboardMapping(&xkb->map);
            }
        }
    }
}

void XInput2KeyMonitor::onRawKey(int device, unsigned xKeycode, bool press) {
    // Our own paste keystroke changes nothing the user did: not even the tracked flags,
    // since the user's real keys will still send their own releases.
    if (x_->xtestKeyboards.contains(device) && ownKeys_.consume(xKeycode, press)) return;
    std::optional<KeyEvent> event = tracker_.handle(device, xKeycode, press);
    if (!event) return;
    if (event->type == KeyEvent::Type::KeyDown) event->charactersIgnoringModifiers = characters(xKeycode);
    if (handler_) handler_(*event);
}

QString XInput2KeyMonitor::characters(unsigned xKeycode) const {
    const auto code = static_cast<::KeyCode>(xKeycode);
    // Level 0: the key's own symbol, without Shift or any other modifier.
    KeySym sym = XkbKeycodeToKeysym(x_->display, code, x_->group, 0);
    if (sym == NoSymbol && x_->group != 0) sym = XkbKeycodeToKeysym(x_->display, code, 0, 0);
    if (sym == NoSymbol) return {};
    char utf8[16] = {};
    const int size = xkb_keysym_to_utf8(static_cast<xkb_keysym_t>(sym), utf8, sizeof utf8);
    // The size counts the terminating zero; 0 means the symbol has no text.
    if (size <= 1) return {};
    return QString::fromUtf8(utf8, size - 1);
}

}  // namespace talvo

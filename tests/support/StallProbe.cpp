#include "StallProbe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace talvo::test {
namespace {

// The pinged program may end (or drop its window) before the probe is stopped: that ends
// the pinging instead of Xlib's default handler ending the test.
std::atomic<bool> windowGone{false};
int ignoreGoneWindow(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow) windowGone = true;
    return 0;
}

long long nowMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::optional<unsigned long> pidOf(Display* display, Window window, Atom pidAtom) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> pid;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
            Success &&
        data && items == 1 && format == 32) {
        pid = *reinterpret_cast<unsigned long*>(data);
    }
    if (data) XFree(data);
    return pid;
}

// Whether the window says it answers pings: the toolkit's own windows do, a group
// leader or an embedding helper does not.
bool answersPings(Display* display, Window window) {
    Atom* protocols = nullptr;
    int count = 0;
    if (!XGetWMProtocols(display, window, &protocols, &count)) return false;
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    const bool found = std::find(protocols, protocols + count, ping) != protocols + count;
    XFree(protocols);
    return found;
}

std::optional<Window> search(Display* display, Window window, Atom pidAtom, pid_t pid) {
    if (pidOf(display, window, pidAtom) == static_cast<unsigned long>(pid) && answersPings(display, window)) {
        return window;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return std::nullopt;
    std::vector<Window> list(children, children + count);
    if (children) XFree(children);
    for (Window child : list) {
        if (const auto found = search(display, child, pidAtom, pid)) return found;
    }
    return std::nullopt;
}

}  // namespace

std::optional<unsigned long> StallProbe::findWindow(pid_t pid) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return std::nullopt;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const auto found = search(display, DefaultRootWindow(display), pidAtom, pid);
    XCloseDisplay(display);
    return found;
}

StallProbe::StallProbe(unsigned long window, std::chrono::milliseconds interval)
    : startedAt_(nowMicroseconds()), thread_([this, window, interval] { run(window, interval); }) {}

StallProbe::~StallProbe() {
    stop_ = true;
    thread_.join();
}

long long StallProbe::worstStartedMilliseconds() const {
    const long long since = outstandingSince_;
    const long long at = since && nowMicroseconds() - since > worstAnswered_ ? since : worstAt_.load();
    return (at - startedAt_) / 1000;
}

long long StallProbe::worstMilliseconds() const {
    long long worst = worstAnswered_;
    if (const long long since = outstandingSince_) worst = std::max(worst, nowMicroseconds() - since);
    return worst / 1000;
}

void StallProbe::run(unsigned long window, std::chrono::milliseconds interval) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    windowGone = false;
    XSetErrorHandler(ignoreGoneWindow);
    const Window root = DefaultRootWindow(display);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    // The answer is sent to the root window for clients selecting its structure events.
    XSelectInput(display, root, StructureNotifyMask);
    long stamp = 0;
    auto nextPing = std::chrono::steady_clock::now();
    while (!stop_) {
        if (!windowGone && !outstandingSince_ && std::chrono::steady_clock::now() >= nextPing) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(ping);
            event.xclient.data.l[1] = ++stamp;
            event.xclient.data.l[2] = static_cast<long>(window);
            XSendEvent(display, window, False, NoEventMask, &event);
            XSync(display, False);
            if (windowGone) {
                outstandingSince_ = 0;
                continue;
            }
            outstandingSince_ = nowMicroseconds();
            nextPing += interval;
        }
        while (XPending(display) > 0) {
            XEvent event{};
            XNextEvent(display, &event);
            if (event.type != ClientMessage || event.xclient.message_type != protocols ||
                static_cast<Atom>(event.xclient.data.l[0]) != ping || event.xclient.data.l[1] != stamp) {
                continue;
            }
            const long long since = outstandingSince_.exchange(0);
            if (since) {
                const long long now = nowMicroseconds();
                if (now - since > worstAnswered_) {
                    worstAnswered_ = now - since;
                    worstAt_ = since;
                }
                ++answered_;
            }
        }
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        ::poll(&fd, 1, 5);
    }
    XCloseDisplay(display);
}

}  // namespace talvo::test

#include "platform/linux/XTestKeySynthesizer.h"

#include "platform/linux/SyntheticKeyLedger.h"

// X11 after everything else: its macros clash with Qt's names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace talvo {
namespace {

bool hasXTest(Display* dpy) {
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    return XTestQueryExtension(dpy, &eventBase, &errorBase, &major, &minor) != 0;
}

bool isDown(const std::array<char, 32>& keys, unsigned keycode) {
    const unsigned bits = static_cast<unsigned char>(keys[keycode / 8]);
    return ((bits >> (keycode % 8)) & 1u) != 0;
}

// Every key of the modifier map the user holds right now (Shift, Ctrl, Alt, Super,
// AltGr...): with any of them down, Ctrl+V would reach the application as another
// shortcut.
std::vector<KeyCode> heldModifiers(Display* dpy) {
    std::array<char, 32> keys{};
    XQueryKeymap(dpy, keys.data());
    std::vector<KeyCode> held;
    XModifierKeymap* map = XGetModifierMapping(dpy);
    if (!map) return held;
    const int count = 8 * map->max_keypermod;
    for (int i = 0; i < count; ++i) {
        const KeyCode code = map->modifiermap[i];
        if (code == 0 || !isDown(keys, code)) continue;
        bool seen = false;
        for (const KeyCode h : held) seen = seen || h == code;
        if (!seen) held.push_back(code);
    }
    XFreeModifiermap(map);
    return held;
}

// The key that gives "v" in the keyboard group in force now, so that the shortcut is the
// V of the user's layout (on a French or Dvorak layout it is not the key labelled V on a
// US keyboard). Without such a key (a layout without Latin letters) the key that carries
// v in any group, which applications map back to Ctrl+V.
KeyCode keyForV(Display* dpy) {
    const KeyCode anyGroup = XKeysymToKeycode(dpy, XK_v);
    XkbStateRec state{};
    XkbDescPtr xkb = XkbGetMap(dpy, XkbAllClientInfoMask, XkbUseCoreKbd);
    if (!xkb || XkbGetState(dpy, XkbUseCoreKbd, &state) != Success) {
        if (xkb) XkbFreeKeyboard(xkb, 0, True);
        return anyGroup;
    }
    const unsigned inGroup = XkbBuildCoreState(0u, static_cast<unsigned>(state.group));
    auto givesV = [&](unsigned code) {
        unsigned consumed = 0;
        KeySym sym = NoSymbol;
        return XkbTranslateKeyCode(xkb, static_cast<KeyCode>(code), inGroup, &consumed, &sym) && sym == XK_v;
    };
    KeyCode found = 0;
    if (anyGroup != 0 && givesV(anyGroup)) {
        found = anyGroup;
    } else {
        for (unsigned code = xkb->min_key_code; code <= xkb->max_key_code && found == 0; ++code)
            if (givesV(code)) found = static_cast<KeyCode>(code);
    }
    XkbFreeKeyboard(xkb, 0, True);
    return found != 0 ? found : anyGroup;
}

// A window may go away while it is asked about; that must not end this process the way
// Xlib's default error handler would.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

std::optional<QStringList> classOf(Display* dpy, Window window) {
    XClassHint hint{};
    if (XGetClassHint(dpy, window, &hint) == 0) return std::nullopt;
    QStringList names{QString::fromLocal8Bit(hint.res_name ? hint.res_name : ""),
                      QString::fromLocal8Bit(hint.res_class ? hint.res_class : "")};
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return names;
}

std::vector<Window> childrenOf(Display* dpy, Window window, Window* parent) {
    Window root = 0;
    Window* children = nullptr;
    unsigned count = 0;
    *parent = 0;
    std::vector<Window> result;
    if (XQueryTree(dpy, window, &root, parent, &children, &count) == 0) return result;
    result.assign(children, children + count);
    if (children) XFree(children);
    return result;
}

// The class of the window, else of the nearest window around it, else (a window
// manager's frame around the program's window) of the first window inside it.
QStringList classAround(Display* dpy, Window window) {
    const Window root = DefaultRootWindow(dpy);
    for (Window w = window; w != 0 && w != root;) {
        if (auto names = classOf(dpy, w)) return *names;
        Window parent = 0;
        childrenOf(dpy, w, &parent);
        w = parent;
    }
    std::vector<Window> level{window};
    for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
        std::vector<Window> next;
        for (const Window w : level) {
            Window parent = 0;
            for (const Window child : childrenOf(dpy, w, &parent)) {
                if (auto names = classOf(dpy, child)) return *names;
                next.push_back(child);
            }
        }
        level = std::move(next);
    }
    return {};
}

}  // namespace

XTestKeySynthesizer::~XTestKeySynthesizer() {
    if (display_) XCloseDisplay(display_);
}

Display* XTestKeySynthesizer::display() {
    if (!display_) display_ = XOpenDisplay(nullptr);
    return display_;
}

bool XTestKeySynthesizer::canSynthesize() {
    Display* dpy = display();
    return dpy && hasXTest(dpy);
}

QStringList XTestKeySynthesizer::focusedWindowClass() {
    Display* dpy = display();
    if (!dpy) return {};
    XSync(dpy, False);
    auto* const previous = XSetErrorHandler(ignoreXError);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    const Window root = DefaultRootWindow(dpy);
    if (focus == PointerRoot || focus == root) {
        // The focus follows the pointer: the top-level window under it.
        Window rootReturn = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned mask = 0;
        focus = XQueryPointer(dpy, root, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask) ? child : 0;
    }
    QStringList names = focus != 0 ? classAround(dpy, focus) : QStringList();
    XSync(dpy, False);
    XSetErrorHandler(previous);
    return names;
}

void XTestKeySynthesizer::pasteShortcut(PasteChord chord) {
    Display* dpy = display();
    if (!dpy || !hasXTest(dpy)) return;
    std::vector<KeyCode> modifiers;
    if (chord != PasteChord::ShiftInsert) modifiers.push_back(XKeysymToKeycode(dpy, XK_Control_L));
    if (chord != PasteChord::CtrlV) modifiers.push_back(XKeysymToKeycode(dpy, XK_Shift_L));
    const KeyCode key = chord == PasteChord::ShiftInsert ? XKeysymToKeycode(dpy, XK_Insert) : keyForV(dpy);
    // A V without its Ctrl would type a letter into the user's text.
    if (key == 0 || std::find(modifiers.begin(), modifiers.end(), KeyCode{0}) != modifiers.end()) return;

    for (const KeyCode held : heldModifiers(dpy)) send(held, false);
    for (const KeyCode modifier : modifiers) send(modifier, true);
    send(key, true);
    send(key, false);
    std::reverse(modifiers.begin(), modifiers.end());
    for (const KeyCode modifier : modifiers) send(modifier, false);
    XFlush(dpy);
}

void XTestKeySynthesizer::send(unsigned keycode, bool press) {
    ownKeys_.expect(keycode, press);
    XTestFakeKeyEvent(display_, keycode, press ? True : False, CurrentTime);
}

}  // namespace talvo

#include "platform/linux/XTestKeySynthesizer.h"

#include "platform/linux/SyntheticKeyLedger.h"

// X11 after everything else: its macros clash with Qt's names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <array>
#include <vector>

namespace talvo {
namespace {

bool hasXTest(Display* dpy) {
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    return XTestQueryExtension(dpy, &eventBase, &errorBase, &major, &minor) != 0;
}

bool isDown(const std::array<char, 32>& keys, unsigned keycode) {
    return (static_cast<unsigned char>(keys[keycode / 8]) >> (keycode % 8)) & 1u;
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

void XTestKeySynthesizer::pasteShortcut() {
    Display* dpy = display();
    if (!dpy || !hasXTest(dpy)) return;
    const KeyCode control = XKeysymToKeycode(dpy, XK_Control_L);
    const KeyCode v = keyForV(dpy);
    // A V without its Ctrl would type a letter into the user's text.
    if (control == 0 || v == 0) return;

    for (const KeyCode held : heldModifiers(dpy)) send(held, false);
    send(control, true);
    send(v, true);
    send(v, false);
    send(control, false);
    XFlush(dpy);
}

void XTestKeySynthesizer::send(unsigned keycode, bool press) {
    ownKeys_.expect(keycode, press);
    XTestFakeKeyEvent(display_, keycode, press ? True : False, CurrentTime);
}

}  // namespace talvo

#include "platform/linux/XwaylandKeySynthesizer.h"

// X11 after everything else: its macros clash with Qt's names.
#include <X11/Xlib.h>

namespace talvo {

XwaylandKeySynthesizer::~XwaylandKeySynthesizer() {
    if (display_) XCloseDisplay(display_);
}

bool XwaylandKeySynthesizer::canSynthesize() {
    if (!xtest_.canSynthesize()) return false;
    if (!display_) display_ = XOpenDisplay(nullptr);
    if (!display_) return false;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus != None && focus != PointerRoot;
}

}  // namespace talvo

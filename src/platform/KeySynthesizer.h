#pragma once

#include "platform/PasteChord.h"

#include <QStringList>

namespace talvo {

// Types keys into whichever application has the keyboard focus.
class KeySynthesizer {
public:
    virtual ~KeySynthesizer() = default;

    // Whether keys can be typed into other applications at all. Asked anew each time,
    // never cached: the answer may change while the program runs.
    virtual bool canSynthesize() = 0;

    // When canSynthesize() says no: the whole status line for the user, in the interface
    // language, where the cause is another than a missing X server (a consent not given).
    // Empty for that usual cause.
    virtual QString whyNoKeys() { return {}; }

    // The program class of the window with the keyboard focus, as the window names it
    // (on X11 the two names of WM_CLASS, instance first: "xterm", "XTerm"). Empty when no
    // window has the focus or it gives no class.
    virtual QStringList focusedWindowClass() = 0;

    // Types the chord into the focused application. Modifier keys the user still holds
    // are released first, or the chord would become another one. When the keyboard has
    // no key for part of the chord nothing is typed; nothing is reported.
    virtual void pasteShortcut(PasteChord chord) = 0;
};

}  // namespace talvo

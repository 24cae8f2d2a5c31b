#pragma once

namespace talvo {

// Types keys into whichever application has the keyboard focus.
class KeySynthesizer {
public:
    virtual ~KeySynthesizer() = default;

    // Whether keys can be typed into other applications at all. Asked anew each time,
    // never cached: the answer may change while the program runs.
    virtual bool canSynthesize() = 0;

    // Types the paste shortcut into the focused application. Modifier keys the user
    // still holds are released first, or the shortcut would become another one. When the
    // keyboard has no key for part of the shortcut nothing is typed; nothing is reported.
    virtual void pasteShortcut() = 0;
};

}  // namespace talvo

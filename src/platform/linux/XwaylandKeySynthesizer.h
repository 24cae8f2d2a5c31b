#pragma once

#include "platform/linux/XTestKeySynthesizer.h"

struct _XDisplay;

namespace talvo {

// XTest under a Wayland compositor without a keystroke protocol of its own (GNOME, KDE):
// the keys reach only an X11 program, so keys can be typed only while one has the focus.
// With a Wayland program focused, canSynthesize() says no, and the text waits on the
// clipboard for the user's own Ctrl+V instead of a keystroke that goes nowhere.
class XwaylandKeySynthesizer final : public KeySynthesizer {
public:
    explicit XwaylandKeySynthesizer(SyntheticKeyLedger& ownKeys) : xtest_(ownKeys) {}
    ~XwaylandKeySynthesizer() override;
    XwaylandKeySynthesizer(const XwaylandKeySynthesizer&) = delete;
    XwaylandKeySynthesizer& operator=(const XwaylandKeySynthesizer&) = delete;

    // True while a window of Xwayland has the input focus (the compositor's X window
    // manager sets none, or the pointer root, while a Wayland program has it).
    bool canSynthesize() override;
    QStringList focusedWindowClass() override { return xtest_.focusedWindowClass(); }
    void pasteShortcut(PasteChord chord) override { xtest_.pasteShortcut(chord); }

private:
    XTestKeySynthesizer xtest_;
    _XDisplay* display_ = nullptr;
};

}  // namespace talvo

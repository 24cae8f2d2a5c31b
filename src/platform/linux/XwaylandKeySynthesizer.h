#pragma once

#include "platform/linux/XTestKeySynthesizer.h"

#include <QString>

#include <utility>

struct _XDisplay;

namespace talvo {

// XTest under a Wayland compositor without a keystroke protocol of its own (GNOME, KDE):
// the keys reach only an X11 program, so keys can be typed only while one has the focus.
// With a Wayland program focused, canSynthesize() says no, and the text waits on the
// clipboard for the user's own Ctrl+V instead of a keystroke that goes nowhere. Also the
// synthesizer of a Wayland session without Xwayland, where it never types.
class XwaylandKeySynthesizer final : public KeySynthesizer {
public:
    // whyNoKeys: what the desktop lacks for typing into a Wayland program, for the status.
    explicit XwaylandKeySynthesizer(SyntheticKeyLedger& ownKeys, QString whyNoKeys = {})
        : xtest_(ownKeys), whyNoKeys_(std::move(whyNoKeys)) {}
    ~XwaylandKeySynthesizer() override;
    XwaylandKeySynthesizer(const XwaylandKeySynthesizer&) = delete;
    XwaylandKeySynthesizer& operator=(const XwaylandKeySynthesizer&) = delete;

    // True while a window of Xwayland has the input focus (the compositor's X window
    // manager sets none, or the pointer root, while a Wayland program has it).
    bool canSynthesize() override;
    QString whyNoKeys() override { return whyNoKeys_; }
    QStringList focusedWindowClass() override { return xtest_.focusedWindowClass(); }
    void pasteShortcut(PasteChord chord) override { xtest_.pasteShortcut(chord); }

private:
    XTestKeySynthesizer xtest_;
    QString whyNoKeys_;
    _XDisplay* display_ = nullptr;
};

}  // namespace talvo

#pragma once

#include "platform/KeySynthesizer.h"

struct _XDisplay;

namespace talvo {

class SyntheticKeyLedger;

// Types keys through the X server's XTEST extension on a connection of its own, so it
// works whatever else this process does with the display. Every key it sends is first
// announced to the ledger, so the key monitor never takes it for the user's (a synthesized
// Ctrl or V must not toggle a recording). Main thread only.
class XTestKeySynthesizer final : public KeySynthesizer {
public:
    explicit XTestKeySynthesizer(SyntheticKeyLedger& ownKeys) : ownKeys_(ownKeys) {}
    ~XTestKeySynthesizer() override;
    XTestKeySynthesizer(const XTestKeySynthesizer&) = delete;
    XTestKeySynthesizer& operator=(const XTestKeySynthesizer&) = delete;

    // True when the display offers XTEST.
    bool canSynthesize() override;
    // The WM_CLASS of the focus window or of the nearest window around it that has one
    // (the focus often sits on a program's inner window). When the focus follows the
    // pointer, the window under the pointer.
    QStringList focusedWindowClass() override;
    // Releases held modifiers, then presses the chord's modifiers in order, taps its key
    // (the V of the layout in force, or Insert) and lets the modifiers go in reverse.
    void pasteShortcut(PasteChord chord) override;

private:
    // Opened at first use; none when there is no display to reach.
    _XDisplay* display();
    void send(unsigned keycode, bool press);

    SyntheticKeyLedger& ownKeys_;
    _XDisplay* display_ = nullptr;
};

}  // namespace talvo

#pragma once

#include "platform/Pasteboard.h"

namespace talvo {

// The desktop clipboard through Qt. On X11 the clipboard is a promise: the owner hands
// the text over when an application pastes, so this process stays its owner and keeps
// the data alive and unchanged until something else is copied.
class QtClipboardPasteboard final : public Pasteboard {
public:
    void setString(const QString& text) override;
    // Nothing where the window system has no primary selection.
    void setSelection(const QString& text) override;
};

}  // namespace talvo

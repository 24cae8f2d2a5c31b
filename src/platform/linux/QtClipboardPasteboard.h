#pragma once

#include "platform/Pasteboard.h"

#include <QMimeData>
#include <QPointer>

namespace talvo {

// The desktop clipboard through Qt. On X11 the clipboard is a promise: the owner hands
// the text over when an application pastes, so this process stays its owner and keeps
// the data alive and unchanged until something else is copied.
class QtClipboardPasteboard final : public Pasteboard {
public:
    void setString(const QString& text) override;
    // Nothing where the window system has no primary selection.
    void setSelection(const QString& text) override;
    // Asks the owner for each format in turn: blocks briefly while it answers.
    ClipboardContents contents() override;
    void setContents(const ClipboardContents& contents) override;
    bool holdsOwnContents() override;

private:
    void own(QMimeData* data);

    // The clipboard deletes the data once it is replaced, which clears this.
    QPointer<QMimeData> own_;
};

}  // namespace talvo

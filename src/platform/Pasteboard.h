#pragma once

#include <QString>

namespace talvo {

// The general clipboard other applications paste from.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // Replaces whatever the clipboard held with text as plain text. The earlier contents
    // are not kept; the text stays there until something else is copied.
    virtual void setString(const QString& text) = 0;
    // Makes text the primary selection as well (on X11 what Shift+Insert and the middle
    // button paste in the programs that paste nothing else, such as xterm).
    virtual void setSelection(const QString& text) = 0;
};

}  // namespace talvo

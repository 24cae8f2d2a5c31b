#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace talvo {

// What the clipboard held at one moment: the bytes of every format it offered, by MIME
// type. Empty when nothing was on it.
struct ClipboardContents {
    std::vector<std::pair<QString, QByteArray>> formats;

    bool empty() const { return formats.empty(); }
    bool operator==(const ClipboardContents&) const = default;
};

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

    // A copy of every format on the clipboard now, whoever put it there.
    virtual ClipboardContents contents() = 0;
    // Puts contents on the clipboard, every format as it was; empty contents clear it.
    virtual void setContents(const ClipboardContents& contents) = 0;
    // Whether what this process put on the clipboard last is still what it holds: false
    // once another program (or another copy of ours) has taken it.
    virtual bool holdsOwnContents() = 0;
};

}  // namespace talvo

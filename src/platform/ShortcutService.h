#pragma once

#include "platform/ModifierFlags.h"

#include <QObject>
#include <QString>

#include <cstdint>

namespace talvo {

// The key a desktop shortcut is asked for: a modifier on its own (flag set) or an
// ordinary key, by virtual key code, with the name the user knows it by.
struct ShortcutKey {
    std::uint16_t keyCode = 0;
    ModifierFlags flag = kFlagNone;
    QString label;
    bool operator==(const ShortcutKey&) const = default;
};

// What a bind() came to. Every text is in the interface language, ready to show.
struct ShortcutBinding {
    enum class State {
        Bound,        // the desktop fires the key; text says which binding is in force
        NeedsUser,    // nothing bound yet; text says what the user must do
        Unavailable,  // this desktop cannot bind the key this way; text says why
    };
    State state = State::Unavailable;
    QString text;
};

// A shortcut the desktop itself hears, for sessions where no program may listen to all
// keys (Wayland). Implementations announce the key through the signals, on the main thread.
class ShortcutService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ShortcutService() override = default;

    // Binds key in place of any key bound before.
    virtual ShortcutBinding bind(const ShortcutKey& key) = 0;
    // Removes Talvo's binding from the desktop.
    virtual void unbind() = 0;
    // Whether the desktop reports the key coming up (pressed/released), or only presses
    // (toggled).
    virtual bool reportsRelease() const = 0;

Q_SIGNALS:
    // The hotkey as a toggle: the key alone pressed and let go where the desktop reports
    // that, else its press.
    void toggled();
    // For holding the key, where reportsRelease(): it went down, it came up.
    void pressed();
    void released();
};

}  // namespace talvo

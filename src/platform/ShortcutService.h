#pragma once

#include "platform/ModifierFlags.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <utility>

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
        Pending,      // the desktop has not answered yet; bindingChanged brings its answer
    };
    ShortcutBinding(State state_ = State::Unavailable, QString text_ = {}, QString change_ = {})
        : state(state_), text(std::move(text_)), change(std::move(change_)) {}

    State state;
    QString text;
    // For NeedsUser: exactly what will be written to the desktop's settings once the user
    // agrees.
    QString change;
};

// A shortcut the desktop itself hears, for sessions where no program may listen to all
// keys (Wayland). Implementations announce the key through the signals, on the main thread.
class ShortcutService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ShortcutService() override = default;

    // Binds key in place of any key bound before. A binding that stays in the desktop's
    // settings after Talvo ends is written only when mayWriteSettings (the user agreed);
    // without it one written before is taken out.
    virtual ShortcutBinding bind(const ShortcutKey& key, bool mayWriteSettings) = 0;
    // Removes Talvo's binding from the desktop.
    virtual void unbind() = 0;
    // Whether the desktop reports the key coming up (pressed/released), or only presses
    // (toggled).
    virtual bool reportsRelease() const = 0;

    // Which keys this mechanism binds and what the user must do (ShortcutKeysHint), as
    // the one who made it set it; the texts follow the interface language when asked.
    QString keysHint() const { return keysHint_ ? keysHint_() : QString(); }
    void setKeysHint(std::function<QString()> hint) { keysHint_ = std::move(hint); }

Q_SIGNALS:
    // The hotkey as a toggle: the key alone pressed and let go where the desktop reports
    // that, else its press.
    void toggled();
    // For holding the key, where reportsRelease(): it went down, it came up.
    void pressed();
    void released();
    // A binding that came to something after bind() returned (a desktop that answers
    // later, or a mechanism that took over from one that did not work).
    void bindingChanged(const talvo::ShortcutBinding& binding);

private:
    std::function<QString()> keysHint_;
};

}  // namespace talvo

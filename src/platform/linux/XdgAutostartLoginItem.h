#pragma once

#include "platform/LoginItem.h"

#include <QString>

namespace talvo {

// The desktop's autostart entry: $XDG_CONFIG_HOME/autostart/talvo.desktop (by default
// ~/.config/autostart) naming this program.
class XdgAutostartLoginItem final : public LoginItem {
public:
    // program: the executable the entry starts (normally this process's own file).
    explicit XdgAutostartLoginItem(QString program);

    bool isEnabled() const override;
    std::optional<Error> registerItem() override;
    std::optional<Error> unregisterItem() override;

    // Where the entry lives, by the current environment.
    static QString entryPath();
    // The Exec value for a program path, quoted and escaped for a desktop entry; none
    // when the path cannot be written there (a control character).
    static std::optional<QString> execValue(const QString& program);
    // The program an Exec value starts (its first word, unquoted), or empty.
    static QString programOf(const QString& exec);

private:
    QString program_;
};

}  // namespace talvo

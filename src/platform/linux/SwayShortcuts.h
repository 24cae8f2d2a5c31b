#pragma once

#include "platform/ShortcutService.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class QLocalSocket;

namespace talvo {

// The hotkey as run-time bindings of a wlroots compositor speaking sway's IPC (SWAYSOCK):
// a press binding and a release binding whose command is a no-op Talvo recognises in the
// binding events it subscribes to. Nothing is written to the user's config; the bindings
// go when Talvo quits, and with the compositor.
class SwayShortcuts final : public ShortcutService {
    Q_OBJECT
public:
    explicit SwayShortcuts(QString socketPath, QObject* parent = nullptr);
    ~SwayShortcuts() override;

    // Run-time bindings only: nothing persists, so no consent is needed.
    ShortcutBinding bind(const ShortcutKey& key, bool mayWriteSettings) override;
    void unbind() override;
    bool reportsRelease() const override { return true; }

    // The commands that bind and unbind a key name; pure, for the tables.
    static QString bindCommand(const QString& key);
    static QString unbindCommand(const QString& key);

private:
    // Runs one command list; the compositor's error text when it refused.
    std::optional<QString> run(const QString& commands);
    bool subscribe();
    void readEvents();

    QString socketPath_;
    std::unique_ptr<QLocalSocket> events_;
    QByteArray pending_;
    QString boundKey_;
};

}  // namespace talvo

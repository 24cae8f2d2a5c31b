#pragma once

#include "platform/GlobalShortcutsReply.h"
#include "platform/ShortcutService.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace talvo {

// The hotkey through the GlobalShortcuts portal: one session for the whole run holding
// one shortcut, whose preferred key is the hotkey; the desktop may ask the user to
// confirm it, and reports the key going down and coming up. Where the portal turns out
// not to work (no such interface, refused, not bound) the fallback takes over, and
// bindingChanged says so. Main thread only.
class PortalGlobalShortcuts final : public ShortcutService {
    Q_OBJECT
public:
    // For a desktop that serves one session per program and login: the login's id,
    // written to the file once the portal bound the key, so that a later start in the same
    // login can tell; and another key then goes to the fallback rather than a new session.
    struct LoginRecord {
        QString file;
        QString login;
    };

    PortalGlobalShortcuts(QDBusConnection bus, std::unique_ptr<ShortcutService> fallback,
                          std::optional<LoginRecord> record = std::nullopt, QObject* parent = nullptr);
    ~PortalGlobalShortcuts() override;

    ShortcutBinding bind(const ShortcutKey& key, bool mayWriteSettings) override;
    void unbind() override;
    bool reportsRelease() const override;

    // Makes the fallback the mechanism from the start, with reason told to the user.
    void useFallback(const QString& reason);
    bool usingFallback() const { return usingFallback_; }
    const ShortcutService* fallback() const { return fallback_.get(); }

    // The shortcut's id in the portal.
    static QString shortcutId();
    // Whether the portal frontend offers GlobalShortcuts (it does only where the desktop's
    // backend implements it).
    static bool available(const QDBusConnection& bus);
    // Names this program to the portal by its desktop entry's id, which host programs
    // (not sandboxed) must do before their first portal call for the desktop to know
    // them. Where the portal has no registry it is a no-op; returns why it failed, else
    // empty.
    static QString registerApp(const QDBusConnection& bus, const QString& appId);

private Q_SLOTS:
    void onActivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                     const QVariantMap& options);
    void onDeactivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                       const QVariantMap& options);
    void onSessionClosed();

private:
    using Answer = std::function<void(unsigned response, const QVariantMap& results)>;
    using Recovery = std::function<bool(const QString& errorName)>;

    void createSession();
    // again: the session bound a key before.
    void bindShortcut(bool again = false);
    void listShortcuts();
    void answered(const GlobalShortcutsAnswer& answer);
    // Hands over to the fallback; because names what went wrong.
    void fallBack(const QString& because);
    void announce(const ShortcutBinding& binding);
    ShortcutBinding waitingBinding() const;
    // recover, if given, handles a call the portal refused: true when it did.
    void request(const QString& method, QVariantList arguments, QVariantMap options, Answer answer,
                 Recovery recover = {});
    void closeSession();

    QDBusConnection bus_;
    std::unique_ptr<ShortcutService> fallback_;
    std::optional<LoginRecord> record_;
    std::optional<ShortcutKey> key_;
    std::optional<ShortcutKey> boundKey_;
    ShortcutBinding boundBinding_;
    bool mayWriteSettings_ = false;
    bool usingFallback_ = false;
    QString fallbackReason_;
    QString session_;
    bool creating_ = false;    // CreateSession sent, not answered
    bool bound_ = false;       // the portal fires the shortcut
    bool held_ = false;        // Activated came, Deactivated not yet
    unsigned generation_ = 0;  // answers to an earlier bind() are ignored
};

}  // namespace talvo

#pragma once

#include "platform/GlobalShortcutsReply.h"
#include "platform/MainQueue.h"
#include "platform/ShortcutRepeatFilter.h"
#include "platform/ShortcutService.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace talvo {

class PortalRequest;

// The hotkey through the GlobalShortcuts portal: one session for the whole run holding
// one shortcut, whose preferred key is the hotkey; the desktop may ask the user to
// confirm it, and reports the key going down and coming up. Where the portal turns out
// not to work (no such interface, refused, not bound, no answer in time) the fallback
// takes over, and bindingChanged says so. Nothing waits for the portal: bind() answers
// Pending at first, and bindingChanged brings what the desktop made of it. Main thread
// only.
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

    // How long the portal may take to answer a call that shows no dialog (a hung backend
    // is given up then), and, once that passed, a BindShortcuts whose confirmation dialog
    // the desktop may be showing.
    static constexpr double kAnswerSeconds = 10;
    static constexpr double kDialogMinutes = 2;

    PortalGlobalShortcuts(QDBusConnection bus, std::unique_ptr<ShortcutService> fallback,
                          std::optional<LoginRecord> record = std::nullopt, QObject* parent = nullptr);
    ~PortalGlobalShortcuts() override;

    ShortcutBinding bind(const ShortcutKey& key, bool mayWriteSettings) override;
    void unbind() override;
    bool reportsRelease() const override;

    // Deadlines run on clock (a test's own); without it, on Qt's timers. Before bind().
    void timeWith(MainQueue& clock) { clock_ = &clock; }
    // What tells a held key's repeat from a new press runs on clock (a test's own).
    void timeRepeatsWith(ShortcutRepeatFilter::Clock clock) { repeats_.setClock(std::move(clock)); }
    // Names this program to the portal by its desktop entry's id (see registerApp) before
    // the first other call, without waiting for it.
    void registerAs(const QString& appId) { appId_ = appId; }
    // For a desktop that sends a lone modifier's Activated only once the key comes up,
    // together with its Deactivated (KDE): such a key can only toggle.
    void lateModifierPress() { lateModifierPress_ = true; }

    // Makes the fallback the mechanism from the start, with reason told to the user.
    void useFallback(const QString& reason);
    bool usingFallback() const { return usingFallback_; }
    const ShortcutService* fallback() const { return fallback_.get(); }

    // The shortcut's id in the portal.
    static QString shortcutId();
    // Whether the portal frontend offers GlobalShortcuts (it does only where the desktop's
    // backend implements it). Waits for the answer, up to a second and a half: for a
    // caller that may wait (a test), never the running program, whose service finds out
    // by itself.
    static bool available(const QDBusConnection& bus);
    // Names this program to the portal by its desktop entry's id, which host programs
    // (not sandboxed) must do before their first portal call for the desktop to know
    // them. Where the portal has no registry it is a no-op; returns why it failed, else
    // empty. Waits like available().
    static QString registerApp(const QDBusConnection& bus, const QString& appId);
    // The same without waiting, for a session whose hotkey needs no portal but whose other
    // portal calls (the RemoteDesktop keyboard) come later; a failure is logged.
    static void registerAppLater(const QDBusConnection& bus, const QString& appId);

private Q_SLOTS:
    void onActivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                     const QVariantMap& options);
    void onDeactivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                       const QVariantMap& options);
    void onSessionClosed();

private:
    using Answer = std::function<void(unsigned response, const QVariantMap& results)>;
    using Recovery = std::function<bool(const QString& errorName)>;

    // Registers (where asked to) and checks that the interface is there, then goes on.
    void probe();
    void probed(const QDBusMessage& reply);
    void createSession();
    // again: the session bound a key before.
    void bindShortcut(bool again = false);
    void listShortcuts();
    void answered(const GlobalShortcutsAnswer& answer);
    // Hands over to the fallback; because names what went wrong.
    void fallBack(const QString& because);
    void announce(const ShortcutBinding& binding);
    ShortcutBinding waitingBinding() const;
    // A plain call to the portal, answered by its reply.
    void ask(const QDBusMessage& call, std::function<void(const QDBusMessage& reply)> then);
    // recover, if given, handles a call the portal refused: true when it did. A request
    // whose dialog the user may be reading gets longer than one that shows none.
    void request(const QString& method, QVariantList arguments, QVariantMap options, Answer answer,
                 Recovery recover = {}, bool mayShowDialog = false);
    // Each call to the portal is a step: a later one, or the fallback, makes the answers
    // and deadline of an earlier one moot.
    unsigned nextStep();
    void expectBy(double seconds, std::function<void()> expired);
    void settle();
    void notAnswered();
    void closeSession();

    QDBusConnection bus_;
    std::unique_ptr<MainQueue> ownClock_;
    MainQueue* clock_ = nullptr;
    QString appId_;
    std::unique_ptr<ShortcutService> fallback_;
    std::optional<LoginRecord> record_;
    std::optional<ShortcutKey> key_;
    std::optional<ShortcutKey> boundKey_;
    ShortcutBinding boundBinding_;
    bool mayWriteSettings_ = false;
    bool lateModifierPress_ = false;
    ShortcutRepeatFilter repeats_;
    bool usingFallback_ = false;
    QString fallbackReason_;
    QString session_;
    bool probing_ = false;     // the interface check sent, not answered
    bool probed_ = false;      // the portal has the interface
    bool creating_ = false;    // CreateSession sent, not answered
    bool bound_ = false;       // the portal fires the shortcut
    bool held_ = false;        // Activated came, Deactivated not yet
    unsigned generation_ = 0;  // answers to an earlier bind() are ignored
    unsigned step_ = 0;
    QPointer<PortalRequest> request_;  // the step's request, while it waits
    std::shared_ptr<TimerHandle> deadline_;
};

}  // namespace talvo

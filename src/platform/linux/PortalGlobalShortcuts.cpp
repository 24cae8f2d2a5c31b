#include "platform/linux/PortalGlobalShortcuts.h"

#include "base/AppLog.h"
#include "base/Language.h"
#include "platform/linux/PortalRequest.h"
#include "platform/linux/QtMainQueue.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <utility>

namespace talvo {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");
// For the callers that wait for the probes: long enough for a portal starting at login.
constexpr int kProbeTimeoutMs = 1500;

// Request and session objects are named after the bus connection and a token; the
// RemoteDesktop portal makes its own on the same connection, so these have a prefix of
// their own.
unsigned tokens = 0;
QString nextToken() { return QStringLiteral("talvokeys%1").arg(++tokens); }

// One shortcut as the portal's a(sa{sv}) carries it.
struct ShortcutEntry {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const ShortcutEntry& entry) {
    argument.beginStructure();
    argument << entry.id << entry.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ShortcutEntry& entry) {
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.endStructure();
    return argument;
}

}  // namespace
}  // namespace talvo

Q_DECLARE_METATYPE(talvo::ShortcutEntry)

namespace talvo {
namespace {

void registerTypes() {
    static const bool once = [] {
        qDBusRegisterMetaType<ShortcutEntry>();
        qDBusRegisterMetaType<QList<ShortcutEntry>>();
        return true;
    }();
    (void)once;
}

QList<PortalShortcut> shortcutsOf(const QVariantMap& results) {
    QList<PortalShortcut> shortcuts;
    const QVariant value = results.value(QStringLiteral("shortcuts"));
    if (!value.canConvert<QDBusArgument>()) return shortcuts;
    QList<ShortcutEntry> entries;
    value.value<QDBusArgument>() >> entries;
    for (const ShortcutEntry& entry : std::as_const(entries))
        shortcuts.append({entry.id, entry.properties.value(QStringLiteral("trigger_description")).toString()});
    return shortcuts;
}

// Whether the portal has the interface: its version answers.
QDBusMessage versionQuery() {
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kInterface << QStringLiteral("version");
    return get;
}

QDBusMessage registration(const QString& appId) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.host.portal.Registry"), QStringLiteral("Register"));
    call << appId << QVariantMap();
    return call;
}

// A portal without the registry needs none; empty where it went well.
QString registrationError(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ErrorMessage || portalInterfaceMissing(reply.errorName())) return {};
    return reply.errorMessage();
}

void logRegistration(const QDBusMessage& reply) {
    if (const QString error = registrationError(reply); !error.isEmpty())
        appLog(QStringLiteral("Portaal: Talvo niet aangemeld: ") + error);
}

// Why the portal is not used after it refused a call.
QString refusal(const QString& method, const QString& errorName, const QString& message) {
    if (portalInterfaceMissing(errorName))
        return t(QStringLiteral("het bureaublad heeft geen sneltoetsportaal"),
                 QStringLiteral("the desktop has no shortcut portal"));
    return t(QStringLiteral("het sneltoetsportaal weigert %1: %2"),
             QStringLiteral("the shortcut portal refuses %1: %2"))
        .arg(method, message);
}

QString sessionOf(const QVariantMap& results) {
    // The frontend sends the handle as a string; a newer one may send an object path.
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    if (handle.canConvert<QDBusObjectPath>() && handle.typeId() == qMetaTypeId<QDBusObjectPath>())
        return handle.value<QDBusObjectPath>().path();
    return handle.toString();
}

}  // namespace

PortalGlobalShortcuts::PortalGlobalShortcuts(QDBusConnection bus, std::unique_ptr<ShortcutService> fallback,
                                             std::optional<LoginRecord> record, QObject* parent)
    : ShortcutService(parent), bus_(std::move(bus)), fallback_(std::move(fallback)), record_(std::move(record)) {
    registerTypes();
    if (fallback_) {
        // The fallback's keys count only while it is the one in force.
        connect(fallback_.get(), &ShortcutService::toggled, this, [this] {
            if (usingFallback_) Q_EMIT toggled();
        });
        connect(fallback_.get(), &ShortcutService::pressed, this, [this] {
            if (usingFallback_) Q_EMIT pressed();
        });
        connect(fallback_.get(), &ShortcutService::released, this, [this] {
            if (usingFallback_) Q_EMIT released();
        });
        connect(fallback_.get(), &ShortcutService::bindingChanged, this, [this](const ShortcutBinding& binding) {
            if (usingFallback_) announce(binding);
        });
    }
}

PortalGlobalShortcuts::~PortalGlobalShortcuts() {
    settle();
    closeSession();
}

QString PortalGlobalShortcuts::shortcutId() { return QStringLiteral("toggle-dictation"); }

bool PortalGlobalShortcuts::available(const QDBusConnection& bus) {
    return bus.call(versionQuery(), QDBus::Block, kProbeTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

QString PortalGlobalShortcuts::registerApp(const QDBusConnection& bus, const QString& appId) {
    return registrationError(bus.call(registration(appId), QDBus::Block, kProbeTimeoutMs));
}

void PortalGlobalShortcuts::registerAppLater(const QDBusConnection& bus, const QString& appId) {
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(registration(appId)));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        logRegistration(w->reply());
    });
}

ShortcutBinding PortalGlobalShortcuts::bind(const ShortcutKey& key, bool mayWriteSettings) {
    key_ = key;
    mayWriteSettings_ = mayWriteSettings;
    ++generation_;
    if (usingFallback_) {
        ShortcutBinding binding = fallback_->bind(key, mayWriteSettings);
        if (!fallbackReason_.isEmpty()) binding.text = fallbackReason_ + QStringLiteral("; ") + binding.text;
        return binding;
    }
    if (bound_ && boundKey_ == key) return boundBinding_;
    if (!probed_) {
        if (!probing_) probe();
    } else if (!session_.isEmpty()) {
        bindShortcut(true);
    } else if (!creating_) {
        createSession();
    }
    return waitingBinding();
}

void PortalGlobalShortcuts::unbind() {
    ++generation_;
    key_.reset();
    closeSession();
    if (fallback_) fallback_->unbind();
}

bool PortalGlobalShortcuts::reportsRelease() const {
    if (usingFallback_) return fallback_ && fallback_->reportsRelease();
    const bool modifierAlone = boundKey_ && boundKey_->flag != kFlagNone;
    return bound_ && !(modifierAlone && lateModifierPress_);
}

void PortalGlobalShortcuts::useFallback(const QString& reason) {
    appLog(QStringLiteral("Sneltoetsportaal niet gebruikt: ") + reason);
    usingFallback_ = true;
    fallbackReason_ = reason;
}

ShortcutBinding PortalGlobalShortcuts::waitingBinding() const {
    const QString label = key_ ? key_->label : QString();
    return {ShortcutBinding::State::Pending, t(QStringLiteral("Wacht op het bureaublad om %1 te binden…").arg(label),
                                               QStringLiteral("Waiting for the desktop to bind %1…").arg(label))};
}

void PortalGlobalShortcuts::probe() {
    probing_ = true;
    if (appId_.isEmpty()) {
        ask(versionQuery(), [this](const QDBusMessage& reply) { probed(reply); });
        return;
    }
    // Before any other portal call, so that the desktop knows which program asks.
    ask(registration(appId_), [this](const QDBusMessage& reply) {
        logRegistration(reply);
        ask(versionQuery(), [this](const QDBusMessage& versionReply) { probed(versionReply); });
    });
}

void PortalGlobalShortcuts::probed(const QDBusMessage& reply) {
    probing_ = false;
    if (reply.type() == QDBusMessage::ErrorMessage) {
        fallBack(refusal(QStringLiteral("version"), reply.errorName(), reply.errorMessage()));
        return;
    }
    probed_ = true;
    if (key_) createSession();
}

void PortalGlobalShortcuts::createSession() {
    creating_ = true;
    const QVariantMap options{{QStringLiteral("session_handle_token"), nextToken()}};
    request(QStringLiteral("CreateSession"), {}, options, [this](unsigned response, const QVariantMap& results) {
        creating_ = false;
        session_ = response == 0 ? sessionOf(results) : QString();
        if (session_.isEmpty()) {
            fallBack(t(QStringLiteral("het sneltoetsportaal opende geen sessie (%1)").arg(response),
                       QStringLiteral("the shortcut portal opened no session (%1)").arg(response)));
            return;
        }
        bus_.connect(kService, session_, kSession, QStringLiteral("Closed"), this, SLOT(onSessionClosed()));
        bus_.connect(kService, kPath, kInterface, QStringLiteral("Activated"), this,
                     SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
        bus_.connect(kService, kPath, kInterface, QStringLiteral("Deactivated"), this,
                     SLOT(onDeactivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
        if (key_) bindShortcut();
    });
}

void PortalGlobalShortcuts::bindShortcut(bool again) {
    if (!key_) return;
    QVariantMap properties{{QStringLiteral("description"), t(QStringLiteral("Dicteren starten en stoppen"),
                                                             QStringLiteral("Start and stop dictation"))}};
    if (const auto trigger = portalTrigger(*key_)) properties.insert(QStringLiteral("preferred_trigger"), *trigger);
    const QList<ShortcutEntry> shortcuts{{shortcutId(), properties}};
    const unsigned generation = generation_;
    request(
        QStringLiteral("BindShortcuts"),
        {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(shortcuts), QString()}, {},
        [this, generation](unsigned response, const QVariantMap& results) {
            if (generation != generation_) return;
            const GlobalShortcutsAnswer answer = readBindShortcuts(response, shortcutsOf(results), shortcutId());
            // GNOME answers 2 for a shortcut it did bind: its list tells.
            if (answer.outcome == GlobalShortcutsAnswer::Outcome::Unconfirmed) {
                appLog(QStringLiteral("Sneltoetsportaal: BindShortcuts gaf %1; de lijst vragen").arg(response));
                listShortcuts();
                return;
            }
            answered(answer);
        },
        [this, again](const QString&) {
            if (!again) return false;
            // A portal that binds once per session: another key needs a new session, which
            // a desktop serving one session per program and login never fires.
            closeSession();
            if (record_ && fallback_) {
                fallBack(t(QStringLiteral("het bureaublad bindt de sneltoets van Talvo maar één keer per aanmelding"),
                           QStringLiteral("the desktop binds Talvo's shortcut only once per login")));
                return true;
            }
            createSession();
            return true;
        },
        true);
}

void PortalGlobalShortcuts::listShortcuts() {
    const unsigned generation = generation_;
    request(QStringLiteral("ListShortcuts"), {QVariant::fromValue(QDBusObjectPath(session_))}, {},
            [this, generation](unsigned response, const QVariantMap& results) {
                if (generation != generation_) return;
                answered(readListShortcuts(response, shortcutsOf(results), shortcutId()));
            });
}

void PortalGlobalShortcuts::answered(const GlobalShortcutsAnswer& answer) {
    using Outcome = GlobalShortcutsAnswer::Outcome;
    const QString label = key_ ? key_->label : QString();
    switch (answer.outcome) {
        case Outcome::Bound: {
            bound_ = true;
            const QString trigger = answer.trigger.isEmpty() ? label : answer.trigger;
            appLog(QStringLiteral("Sneltoetsportaal: gebonden als ") + trigger);
            if (record_) {
                QDir().mkpath(QFileInfo(record_->file).absolutePath());
                QSaveFile file(record_->file);
                if (file.open(QIODevice::WriteOnly)) {
                    file.write(record_->login.toUtf8());
                    file.commit();
                }
            }
            boundKey_ = key_;
            boundBinding_ = {ShortcutBinding::State::Bound,
                             t(QStringLiteral("%1 is gebonden door het bureaublad (sneltoetsportaal)").arg(trigger),
                               QStringLiteral("%1 is bound by the desktop (shortcut portal)").arg(trigger))};
            announce(boundBinding_);
            return;
        }
        case Outcome::Refused:
            bound_ = false;
            fallBack(t(QStringLiteral("het binden van %1 is geweigerd in het venster van het bureaublad").arg(label),
                       QStringLiteral("binding %1 was refused in the desktop's dialog").arg(label)));
            return;
        case Outcome::NotBound:
        case Outcome::Unconfirmed:
            bound_ = false;
            fallBack(t(QStringLiteral("het bureaublad bond %1 niet via het sneltoetsportaal").arg(label),
                       QStringLiteral("the desktop did not bind %1 through the shortcut portal").arg(label)));
            return;
    }
}

void PortalGlobalShortcuts::fallBack(const QString& because) {
    nextStep();
    probing_ = false;
    creating_ = false;
    closeSession();
    if (!fallback_) {
        announce({ShortcutBinding::State::Unavailable, because});
        return;
    }
    useFallback(because);
    if (!key_) return;
    ShortcutBinding binding = fallback_->bind(*key_, mayWriteSettings_);
    binding.text = because + QStringLiteral("; ") + binding.text;
    announce(binding);
}

void PortalGlobalShortcuts::announce(const ShortcutBinding& binding) { Q_EMIT bindingChanged(binding); }

unsigned PortalGlobalShortcuts::nextStep() {
    settle();
    return ++step_;
}

void PortalGlobalShortcuts::settle() {
    if (deadline_) deadline_->cancel();
    deadline_.reset();
    // A request nobody waits for any more stops listening.
    if (request_) request_->abandon();
}

void PortalGlobalShortcuts::expectBy(double seconds, std::function<void()> expired) {
    if (!clock_) {
        ownClock_ = std::make_unique<QtMainQueue>();
        clock_ = ownClock_.get();
    }
    if (deadline_) deadline_->cancel();
    deadline_ = clock_->after(seconds, [this, step = step_, expired = std::move(expired)] {
        if (step == step_) expired();
    });
}

void PortalGlobalShortcuts::notAnswered() {
    appLog(QStringLiteral("Sneltoetsportaal: geen antwoord binnen %1 s").arg(kAnswerSeconds));
    fallBack(t(QStringLiteral("het sneltoetsportaal antwoordde niet binnen %1 seconden"),
               QStringLiteral("the shortcut portal did not answer within %1 seconds"))
                 .arg(kAnswerSeconds));
}

void PortalGlobalShortcuts::ask(const QDBusMessage& call, std::function<void(const QDBusMessage& reply)> then) {
    const unsigned step = nextStep();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, step, then = std::move(then)](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                if (step != step_) return;
                settle();
                then(w->reply());
            });
    expectBy(kAnswerSeconds, [this] { notAnswered(); });
}

void PortalGlobalShortcuts::request(const QString& method, QVariantList arguments, QVariantMap options, Answer answer,
                                    Recovery recover, bool mayShowDialog) {
    const unsigned step = nextStep();
    request_ = PortalRequest::send(
        bus_, kInterface, method, std::move(arguments), std::move(options), nextToken(),
        [this, step, answer = std::move(answer)](unsigned response, const QVariantMap& results) {
            if (step != step_) return;
            settle();
            answer(response, results);
        },
        [this, step, method, recover = std::move(recover)](const QDBusError& error) {
            if (step != step_) return;
            settle();
            if (recover && recover(error.name())) return;
            fallBack(refusal(method, error.name(), error.message()));
        },
        this);
    if (!mayShowDialog) {
        expectBy(kAnswerSeconds, [this] { notAnswered(); });
        return;
    }
    // The desktop may be asking the user, who may take a while: say where to look, and keep
    // listening; a dialog nobody answers, or one never shown, gives way in the end.
    expectBy(kAnswerSeconds, [this] {
        const QString label = key_ ? key_->label : QString();
        announce({ShortcutBinding::State::NeedsUser,
                  t(QStringLiteral("Bevestig %1 in het venster van het bureaublad; Talvo wacht er tot %2 minuten op"),
                    QStringLiteral("Confirm %1 in the desktop's dialog; Talvo waits up to %2 minutes for it"))
                      .arg(label)
                      .arg(kDialogMinutes)});
        expectBy(kDialogMinutes * 60 - kAnswerSeconds, [this] {
            const QString key = key_ ? key_->label : QString();
            appLog(QStringLiteral("Sneltoetsportaal: BindShortcuts niet beantwoord binnen %1 minuten")
                       .arg(kDialogMinutes));
            fallBack(t(QStringLiteral("het bureaublad bond %1 niet binnen %2 minuten"),
                       QStringLiteral("the desktop did not bind %1 within %2 minutes"))
                         .arg(key)
                         .arg(kDialogMinutes));
        });
    });
}

void PortalGlobalShortcuts::closeSession() {
    bound_ = false;
    held_ = false;
    repeats_.released();
    if (session_.isEmpty()) return;
    bus_.disconnect(kService, session_, kSession, QStringLiteral("Closed"), this, SLOT(onSessionClosed()));
    bus_.disconnect(kService, kPath, kInterface, QStringLiteral("Activated"), this,
                    SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    bus_.disconnect(kService, kPath, kInterface, QStringLiteral("Deactivated"), this,
                    SLOT(onDeactivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    bus_.call(QDBusMessage::createMethodCall(kService, session_, kSession, QStringLiteral("Close")), QDBus::NoBlock);
    session_.clear();
}

void PortalGlobalShortcuts::onActivated(const QDBusObjectPath& session, const QString& id, qulonglong /*timestamp*/,
                                        const QVariantMap& /*options*/) {
    if (session.path() != session_ || id != shortcutId() || !bound_ || usingFallback_) return;
    // KDE's portal passes a held key's repeats on as activations of their own.
    if (!repeats_.newPress()) return;
    held_ = true;
    // Whether the desktop delivers the key at all is what a user asks about first.
    appLog(QStringLiteral("Sneltoetsportaal: toets ingedrukt"));
    Q_EMIT pressed();
    // The portal fires for exactly the bound key, never inside a longer chord, so its
    // press itself can toggle.
    Q_EMIT toggled();
}

void PortalGlobalShortcuts::onDeactivated(const QDBusObjectPath& session, const QString& id, qulonglong /*timestamp*/,
                                          const QVariantMap& /*options*/) {
    if (session.path() != session_ || id != shortcutId()) return;
    repeats_.released();
    if (!std::exchange(held_, false)) return;
    appLog(QStringLiteral("Sneltoetsportaal: toets losgelaten"));
    Q_EMIT released();
}

void PortalGlobalShortcuts::onSessionClosed() {
    appLog(QStringLiteral("Sneltoetsportaal: de sessie is gesloten door het bureaublad"));
    fallBack(t(QStringLiteral("het bureaublad sloot de sessie van het sneltoetsportaal"),
               QStringLiteral("the desktop closed the shortcut portal's session")));
}

}  // namespace talvo

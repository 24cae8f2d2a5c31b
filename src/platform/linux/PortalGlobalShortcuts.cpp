#include "platform/linux/PortalGlobalShortcuts.h"

#include "base/AppLog.h"
#include "base/Language.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

#include <utility>

namespace talvo {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");
// Asked while Talvo starts (the portal may be started for it): long enough for a portal
// starting at login, short enough not to hold the start-up up for long.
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

QString sessionOf(const QVariantMap& results) {
    // The frontend sends the handle as a string; a newer one may send an object path.
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    if (handle.canConvert<QDBusObjectPath>() && handle.typeId() == qMetaTypeId<QDBusObjectPath>())
        return handle.value<QDBusObjectPath>().path();
    return handle.toString();
}

// One request: its Response, delivered once, on the object the portal names after the
// caller and the token.
class PendingRequest final : public QObject {
    Q_OBJECT
public:
    PendingRequest(QDBusConnection bus, std::function<void(unsigned, const QVariantMap&)> answer, QObject* parent)
        : QObject(parent), bus_(std::move(bus)), answer_(std::move(answer)) {}

    void listen(const QString& path) {
        paths_ << path;
        bus_.connect(kService, path, kRequest, QStringLiteral("Response"), this, SLOT(response(uint, QVariantMap)));
    }
    void abandon() {
        for (const QString& path : std::as_const(paths_))
            bus_.disconnect(kService, path, kRequest, QStringLiteral("Response"), this,
                            SLOT(response(uint, QVariantMap)));
        paths_.clear();
        answer_ = nullptr;
        deleteLater();
    }

    bool answered() const { return !answer_; }

public Q_SLOTS:
    void response(uint code, const QVariantMap& results) {
        auto answer = std::exchange(answer_, nullptr);
        abandon();
        if (answer) answer(code, results);
    }

private:
    QDBusConnection bus_;
    std::function<void(unsigned, const QVariantMap&)> answer_;
    QStringList paths_;
};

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

PortalGlobalShortcuts::~PortalGlobalShortcuts() { closeSession(); }

QString PortalGlobalShortcuts::shortcutId() { return QStringLiteral("toggle-dictation"); }

bool PortalGlobalShortcuts::available(const QDBusConnection& bus) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kInterface << QStringLiteral("version");
    const QDBusMessage reply = bus.call(get, QDBus::Block, kProbeTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

QString PortalGlobalShortcuts::registerApp(const QDBusConnection& bus, const QString& appId) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.host.portal.Registry"), QStringLiteral("Register"));
    call << appId << QVariantMap();
    const QDBusMessage reply = bus.call(call, QDBus::Block, kProbeTimeoutMs);
    if (reply.type() != QDBusMessage::ErrorMessage || portalInterfaceMissing(reply.errorName())) return {};
    return reply.errorMessage();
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
    if (!session_.isEmpty()) {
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
    return bound_;
}

void PortalGlobalShortcuts::useFallback(const QString& reason) {
    appLog(QStringLiteral("Sneltoetsportaal niet gebruikt: ") + reason);
    usingFallback_ = true;
    fallbackReason_ = reason;
}

ShortcutBinding PortalGlobalShortcuts::waitingBinding() const {
    const QString label = key_ ? key_->label : QString();
    return {ShortcutBinding::State::NeedsUser,
            t(QStringLiteral("Wacht op het bureaublad om %1 te binden; bevestig het als het erom vraagt").arg(label),
              QStringLiteral("Waiting for the desktop to bind %1; confirm it if it asks").arg(label))};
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
        });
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

void PortalGlobalShortcuts::request(const QString& method, QVariantList arguments, QVariantMap options, Answer answer,
                                    Recovery recover) {
    const QString token = nextToken();
    options.insert(QStringLiteral("handle_token"), token);
    QString sender = bus_.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString expected = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    // Listening before the call leaves no gap for the answer to slip through.
    auto* pending = new PendingRequest(bus_, std::move(answer), this);
    pending->listen(expected);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    arguments << options;
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, pending = QPointer<PendingRequest>(pending), method, expected,
             recover = std::move(recover)](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                // The Response may be handled before the call's own reply: the request has
                // answered then, and is gone or going.
                if (!pending || pending->answered()) return;
                const QDBusPendingReply<QDBusObjectPath> reply = *w;
                if (reply.isError()) {
                    pending->abandon();
                    if (recover && recover(reply.error().name())) return;
                    const QString name = reply.error().name();
                    fallBack(portalInterfaceMissing(name)
                                 ? t(QStringLiteral("het bureaublad heeft geen sneltoetsportaal"),
                                     QStringLiteral("the desktop has no shortcut portal"))
                                 : t(QStringLiteral("het sneltoetsportaal weigert %1: %2"),
                                     QStringLiteral("the shortcut portal refuses %1: %2"))
                                       .arg(method, reply.error().message()));
                    return;
                }
                // An older portal may name the request otherwise.
                if (reply.value().path() != expected) pending->listen(reply.value().path());
            });
}

void PortalGlobalShortcuts::closeSession() {
    bound_ = false;
    held_ = false;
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
    if (session.path() != session_ || id != shortcutId() || !std::exchange(held_, false)) return;
    appLog(QStringLiteral("Sneltoetsportaal: toets losgelaten"));
    Q_EMIT released();
}

void PortalGlobalShortcuts::onSessionClosed() {
    appLog(QStringLiteral("Sneltoetsportaal: de sessie is gesloten door het bureaublad"));
    fallBack(t(QStringLiteral("het bureaublad sloot de sessie van het sneltoetsportaal"),
               QStringLiteral("the desktop closed the shortcut portal's session")));
}

}  // namespace talvo

#include "PortalGlobalShortcuts.moc"

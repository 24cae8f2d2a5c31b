#include "platform/linux/PortalRemoteDesktop.h"

#include "base/AppLog.h"
#include "base/Language.h"
#include "platform/RemoteDesktopReply.h"
#include "platform/linux/PortalRequest.h"
#include "platform/linux/WaylandClient.h"
#include "platform/linux/WaylandSeatKeymap.h"
#include "platform/linux/XkbKeyLookup.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <utility>

namespace talvo {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");

constexpr int kCompositorTimeoutMs = 1000;

// Request and session tokens name objects of this bus connection, shared by every
// session the process makes: each one new.
unsigned handleTokens = 0;
// The first key of a new session was lost on GNOME 43 every time: a warm-up key goes
// first, and a chord that waited for the session follows it a moment later.
constexpr int kAfterWarmUpMs = 100;

// evdev codes of a US layout, for when the seat's keymap is not known.
constexpr int kLeftCtrl = 29;
constexpr int kLeftShift = 42;
constexpr int kV = 47;
constexpr int kInsert = 110;
constexpr int kModifierCodes[] = {kLeftShift, 54, kLeftCtrl, 97, 56, 100, 125, 126};

// Every modifier key a keymap may have: a release of one that is not down changes nothing.
constexpr xkb_keysym_t kModifierKeys[] = {
    XKB_KEY_Shift_L, XKB_KEY_Shift_R, XKB_KEY_Control_L,        XKB_KEY_Control_R,
    XKB_KEY_Alt_L,   XKB_KEY_Alt_R,   XKB_KEY_Super_L,          XKB_KEY_Super_R,
    XKB_KEY_Meta_L,  XKB_KEY_Meta_R,  XKB_KEY_ISO_Level3_Shift, XKB_KEY_ISO_Level5_Shift};

QString consentText() {
    return t(
        QStringLiteral("⚠️ Tekst staat op klembord (Ctrl+V) - automatisch plakken wacht op je toestemming: kies "
                       "Toestaan in het venster voor bureaublad op afstand"),
        QStringLiteral("⚠️ Text is on the clipboard (Ctrl+V) - automatic pasting waits for your consent: choose "
                       "Allow in the remote desktop dialog"));
}

}  // namespace

struct PortalRemoteDesktop::Keys {
    std::vector<int> modifiers;  // every modifier key, released before the chord
    std::vector<int> chordModifiers;
    std::optional<int> key;
    int warmUp = kLeftCtrl;
};

PortalRemoteDesktop::PortalRemoteDesktop(QDBusConnection bus, unsigned portalVersion, QString tokenFile,
                                         std::unique_ptr<WaylandClient> keymapConnection)
    : bus_(std::move(bus)),
      version_(portalVersion),
      tokenFile_(std::move(tokenFile)),
      client_(std::move(keymapConnection)),
      portalWatcher_(new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForUnregistration, this)) {
    if (client_) {
        if (auto* seat = static_cast<wl_seat*>(client_->bind(&wl_seat_interface, 5))) {
            seat_ = std::make_unique<WaylandSeatKeymap>(seat);
            // The seat's capabilities and, with a keyboard, its keymap.
            client_->roundtrip(kCompositorTimeoutMs);
            client_->roundtrip(kCompositorTimeoutMs);
            client_->watch();
        }
    }
    // A portal that went away took the session with it.
    connect(portalWatcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        if (state_ == State::Ready || state_ == State::Starting)
            failed(t(QStringLiteral("het portaal is gestopt"), QStringLiteral("the portal stopped")));
    });
}

PortalRemoteDesktop::~PortalRemoteDesktop() {
    if (!session_.isEmpty()) {
        bus_.call(QDBusMessage::createMethodCall(kService, session_, QStringLiteral("org.freedesktop.portal.Session"),
                                                 QStringLiteral("Close")),
                  QDBus::NoBlock);
    }
    seat_.reset();
    if (client_) client_->flush();
}

bool PortalRemoteDesktop::canSynthesize() {
    if (state_ == State::Idle) begin();
    switch (state_) {
        case State::Ready: return true;
        case State::Starting: return silentStart_;
        case State::Idle:
        case State::Refused: return false;
    }
    return false;
}

QString PortalRemoteDesktop::whyNoKeys() {
    if (state_ == State::Refused)
        return t(
            QStringLiteral("⚠️ Tekst staat op klembord (Ctrl+V) - automatisch plakken is geweigerd in het venster "
                           "voor bureaublad op afstand; kies Plakken toestaan… in het menu om het opnieuw te vragen"),
            QStringLiteral("⚠️ Text is on the clipboard (Ctrl+V) - automatic pasting was refused in the remote "
                           "desktop dialog; choose Allow pasting… in the menu to be asked again"));
    if (!failure_.isEmpty())
        return t(QStringLiteral(
                     "⚠️ Tekst staat op klembord (Ctrl+V) - het portaal voor bureaublad op afstand kan niet "
                     "typen: %1"),
                 QStringLiteral("⚠️ Text is on the clipboard (Ctrl+V) - the remote desktop portal cannot type: %1"))
            .arg(failure_);
    return consentText();
}

void PortalRemoteDesktop::pasteShortcut(PasteChord chord) {
    if (state_ == State::Starting) {
        waiting_ = chord;
        return;
    }
    if (state_ != State::Ready) return;
    const Keys keys = keysFor(chord);
    if (!keys.key) return;
    std::vector<std::pair<int, bool>> events;
    for (const int code : keys.modifiers) events.emplace_back(code, false);
    for (const int code : keys.chordModifiers) events.emplace_back(code, true);
    events.emplace_back(*keys.key, true);
    events.emplace_back(*keys.key, false);
    std::vector<int> releases = keys.chordModifiers;
    std::reverse(releases.begin(), releases.end());
    for (const int code : releases) events.emplace_back(code, false);
    type(events);
}

void PortalRemoteDesktop::begin() {
    if (!bus_.isConnected()) {
        failed(t(QStringLiteral("geen sessiebus"), QStringLiteral("no session bus")));
        return;
    }
    ++generation_;
    waiting_.reset();
    const QString token = version_ >= 2 ? storedToken() : QString();
    silentStart_ = !token.isEmpty();
    setState(State::Starting);
    appLog(silentStart_ ? QStringLiteral("Bureaublad op afstand: sessie starten met de bewaarde toestemming")
                        : QStringLiteral("Bureaublad op afstand: sessie starten, toestemming gevraagd"));
    QVariantMap options{{QStringLiteral("session_handle_token"), QStringLiteral("talvo%1").arg(++handleTokens)}};
    request(QStringLiteral("CreateSession"), {}, options, [this](unsigned response, const QVariantMap& results) {
        if (portalAnswer(response) != PortalAnswer::Granted) {
            failed(QStringLiteral("CreateSession %1").arg(response));
            return;
        }
        sessionCreated(results);
    });
}

void PortalRemoteDesktop::sessionCreated(const QVariantMap& results) {
    session_ = results.value(QStringLiteral("session_handle")).toString();
    if (session_.isEmpty()) {
        failed(t(QStringLiteral("het portaal gaf geen sessie"), QStringLiteral("the portal gave no session")));
        return;
    }
    bus_.connect(kService, session_, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Closed"), this,
                 SLOT(closed()));
    if (!clipboardWanted_) {
        selectDevices();
        return;
    }
    // Before Start, and answered before the next call: the frontend serves calls in
    // parallel. Without the clipboard the keys still work.
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.portal.Clipboard"), QStringLiteral("RequestClipboard"));
    call << QVariant::fromValue(QDBusObjectPath(session_)) << QVariantMap();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation = generation_](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                if (generation != generation_) return;
                const QDBusPendingReply<> reply = *w;
                if (reply.isError())
                    appLog(QStringLiteral("Bureaublad op afstand: geen klembord (%1)").arg(reply.error().message()));
                selectDevices();
            });
}

void PortalRemoteDesktop::selectDevices() {
    const QString token = version_ >= 2 ? storedToken() : QString();
    request(QStringLiteral("SelectDevices"), {QVariant::fromValue(QDBusObjectPath(session_))},
            remoteDesktopDeviceOptions(version_, token), [this](unsigned response, const QVariantMap&) {
                if (portalAnswer(response) != PortalAnswer::Granted) {
                    failed(QStringLiteral("SelectDevices %1").arg(response));
                    return;
                }
                devicesSelected();
            });
}

void PortalRemoteDesktop::devicesSelected() {
    request(QStringLiteral("Start"), {QVariant::fromValue(QDBusObjectPath(session_)), QString()}, {},
            [this](unsigned response, const QVariantMap& results) { started(response, results); });
}

void PortalRemoteDesktop::started(unsigned response, const QVariantMap& results) {
    const RemoteDesktopStart start = readRemoteDesktopStart(response, results);
    // A token is good for one start: whatever this one did, only a new token is worth keeping.
    if (version_ >= 2) storeToken(start.restoreToken);
    clipboardEnabled_ = clipboardWanted_ && start.clipboard;
    switch (start.answer) {
        case PortalAnswer::Granted:
            appLog(clipboardEnabled_ ? QStringLiteral("Bureaublad op afstand: toetsenbord en klembord toegestaan")
                                     : QStringLiteral("Bureaublad op afstand: toetsenbord toegestaan"));
            failure_.clear();
            setState(State::Ready);
            warmUp();
            return;
        case PortalAnswer::Cancelled: {
            appLog(QStringLiteral("Bureaublad op afstand: toestemming geweigerd; de tekst blijft op het klembord"));
            waiting_.reset();
            session_.clear();
            setState(State::Refused);
            return;
        }
        case PortalAnswer::Failed:
            failed(start.keyboard || response != 0
                       ? QStringLiteral("Start %1").arg(response)
                       : t(QStringLiteral("geen toetsenbord toegestaan"), QStringLiteral("no keyboard granted")));
            return;
    }
}

void PortalRemoteDesktop::failed(const QString& cause) {
    appLog(QStringLiteral("Bureaublad op afstand: mislukt (%1); de volgende keer plakken probeert het opnieuw")
               .arg(cause));
    failure_ = cause;
    waiting_.reset();
    session_.clear();
    ++generation_;
    setState(State::Idle);
}

void PortalRemoteDesktop::closed() {
    if (state_ == State::Refused) return;
    appLog(QStringLiteral("Bureaublad op afstand: sessie gesloten; de volgende keer plakken start een nieuwe"));
    session_.clear();
    waiting_.reset();
    ++generation_;
    setState(State::Idle);
}

void PortalRemoteDesktop::setState(State state) {
    if (state_ == state) return;
    state_ = state;
    Q_EMIT stateChanged(state);
    if (consentChanged_) consentChanged_();
}

PasteConsent::State PortalRemoteDesktop::consent() const {
    switch (state_) {
        case State::Idle: return PasteConsent::State::NotAsked;
        case State::Starting: return PasteConsent::State::Asking;
        case State::Ready: return PasteConsent::State::Granted;
        case State::Refused: return PasteConsent::State::Refused;
    }
    return PasteConsent::State::NotAsked;
}

void PortalRemoteDesktop::askConsent() {
    if (state_ == State::Idle || state_ == State::Refused) begin();
}

void PortalRemoteDesktop::request(const QString& method, QVariantList arguments, QVariantMap options, Answer answer) {
    const unsigned generation = generation_;
    PortalRequest::send(
        bus_, kInterface, method, std::move(arguments), std::move(options),
        QStringLiteral("talvo%1").arg(++handleTokens),
        [this, generation, answer = std::move(answer)](unsigned response, const QVariantMap& results) {
            if (generation == generation_) answer(response, results);
        },
        [this, method](const QDBusError& error) {
            if (state_ == State::Starting) failed(QStringLiteral("%1: %2").arg(method, error.message()));
        },
        this);
}

PortalRemoteDesktop::Keys PortalRemoteDesktop::keysFor(PasteChord chord) const {
    Keys keys;
    const QByteArray keymapText = seat_ ? seat_->announced() : QByteArray();
    xkb_context* context = keymapText.isEmpty() ? nullptr : xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap = context ? xkb_keymap_new_from_string(context, keymapText.constData(),
                                                              XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)
                                 : nullptr;
    if (keymap) {
        // xkb key codes are evdev codes + 8; the portal speaks evdev.
        for (const xkb_keysym_t sym : kModifierKeys) {
            if (auto key = keyGivingSymbol(keymap, sym, 0)) {
                const int code = static_cast<int>(key->keycode) - 8;
                if (std::find(keys.modifiers.begin(), keys.modifiers.end(), code) == keys.modifiers.end())
                    keys.modifiers.push_back(code);
                if (sym == XKB_KEY_Control_L) keys.warmUp = code;
            }
        }
        if (const std::optional<ChordKeys> chordKeysFound = chordKeys(keymap, chord, 0)) {
            for (const ChordKeys::Modifier& m : chordKeysFound->modifiers)
                keys.chordModifiers.push_back(static_cast<int>(m.keycode) - 8);
            keys.key = static_cast<int>(chordKeysFound->key.keycode) - 8;
        }
    } else {
        keys.modifiers.assign(std::begin(kModifierCodes), std::end(kModifierCodes));
        switch (chord) {
            case PasteChord::CtrlV: keys.chordModifiers = {kLeftCtrl}; break;
            case PasteChord::CtrlShiftV: keys.chordModifiers = {kLeftCtrl, kLeftShift}; break;
            case PasteChord::ShiftInsert: keys.chordModifiers = {kLeftShift}; break;
        }
        keys.key = chord == PasteChord::ShiftInsert ? kInsert : kV;
    }
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return keys;
}

void PortalRemoteDesktop::type(const std::vector<std::pair<int, bool>>& keys) {
    keys_.insert(keys_.end(), keys.begin(), keys.end());
    if (!keySent_) sendNextKey();
}

void PortalRemoteDesktop::sendNextKey() {
    keySent_ = false;
    if (keys_.empty() || state_ != State::Ready) {
        keys_.clear();
        return;
    }
    const auto [code, press] = keys_.front();
    keys_.pop_front();
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("NotifyKeyboardKeycode"));
    call << QVariant::fromValue(QDBusObjectPath(session_)) << QVariantMap() << code << uint(press ? 1 : 0);
    keySent_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError()) {
            appLog(QStringLiteral("Bureaublad op afstand: toets niet aangekomen: ") + w->error().message());
            // The rest of a chord without its start would type something else; its releases
            // still go, so that no key stays down.
            std::erase_if(keys_, [](const auto& key) { return key.second; });
        }
        sendNextKey();
    });
}

void PortalRemoteDesktop::warmUp() {
    const int code = keysFor(PasteChord::CtrlV).warmUp;
    type({{code, true}, {code, false}});
    if (!waiting_) return;
    const unsigned generation = generation_;
    QTimer::singleShot(kAfterWarmUpMs, this, [this, generation] {
        if (generation != generation_ || !waiting_) return;
        const PasteChord chord = *std::exchange(waiting_, std::nullopt);
        pasteShortcut(chord);
    });
}

QString PortalRemoteDesktop::storedToken() const {
    QFile file(tokenFile_);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

void PortalRemoteDesktop::storeToken(const std::optional<QString>& token) {
    if (!token) {
        QFile::remove(tokenFile_);
        return;
    }
    QDir().mkpath(QFileInfo(tokenFile_).absolutePath());
    QSaveFile file(tokenFile_);
    // Readable by the user alone before the token is in it.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
        appLog(QStringLiteral("Bureaublad op afstand: toestemming niet te bewaren in %1: %2")
                   .arg(tokenFile_, file.errorString()));
        return;
    }
    file.write(token->toUtf8());
    if (!file.commit())
        appLog(QStringLiteral("Bureaublad op afstand: toestemming niet te bewaren in %1: %2")
                   .arg(tokenFile_, file.errorString()));
}

}  // namespace talvo

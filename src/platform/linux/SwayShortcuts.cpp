#include "platform/linux/SwayShortcuts.h"

#include "base/AppLog.h"
#include "base/Language.h"
#include "platform/DesktopKeyNames.h"

#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>

#include <cstring>

namespace talvo {
namespace {

// sway's IPC: "i3-ipc", payload length and message type (native byte order), payload.
constexpr char kMagic[] = "i3-ipc";
constexpr qsizetype kMagicSize = 6;
constexpr qsizetype kHeaderSize = kMagicSize + 8;
constexpr quint32 kRunCommand = 0;
constexpr quint32 kSubscribe = 2;
constexpr quint32 kBindingEvent = 0x80000005;
constexpr int kReplyMs = 2000;

const QString kPressedCommand = QStringLiteral("nop talvo-hotkey-pressed");
const QString kReleasedCommand = QStringLiteral("nop talvo-hotkey-released");

QByteArray message(quint32 type, const QByteArray& payload) {
    QByteArray out(kMagic, kMagicSize);
    const auto length = static_cast<quint32>(payload.size());
    out.append(reinterpret_cast<const char*>(&length), sizeof length);
    out.append(reinterpret_cast<const char*>(&type), sizeof type);
    return out + payload;
}

// One whole message off the front of buffer, if it holds one.
std::optional<std::pair<quint32, QByteArray>> takeMessage(QByteArray& buffer) {
    if (buffer.size() < kHeaderSize) return std::nullopt;
    const QByteArrayView header(buffer.constData(), kHeaderSize);
    quint32 length = 0;
    quint32 type = 0;
    std::memcpy(&length, header.sliced(kMagicSize, sizeof length).data(), sizeof length);
    std::memcpy(&type, header.sliced(kMagicSize + 4, sizeof type).data(), sizeof type);
    if (buffer.size() < kHeaderSize + static_cast<qsizetype>(length)) return std::nullopt;
    QByteArray payload = buffer.mid(kHeaderSize, length);
    buffer.remove(0, kHeaderSize + length);
    return std::make_pair(type, payload);
}

// Waits for the reply to the message just sent on socket.
std::optional<QByteArray> reply(QLocalSocket& socket) {
    QByteArray buffer;
    while (true) {
        if (auto whole = takeMessage(buffer)) return whole->second;
        if (!socket.waitForReadyRead(kReplyMs)) return std::nullopt;
        buffer += socket.readAll();
    }
}

QString unavailable(const QString& nl, const QString& en) { return t(nl, en); }

}  // namespace

SwayShortcuts::SwayShortcuts(QString socketPath, QObject* parent)
    : ShortcutService(parent), socketPath_(std::move(socketPath)) {}

SwayShortcuts::~SwayShortcuts() { unbind(); }

QString SwayShortcuts::bindCommand(const QString& key) {
    return QStringLiteral("bindsym --no-repeat %1 %2; bindsym --release %1 %3")
        .arg(key, kPressedCommand, kReleasedCommand);
}

QString SwayShortcuts::unbindCommand(const QString& key) {
    return QStringLiteral("unbindsym --no-repeat %1; unbindsym --release %1").arg(key);
}

std::optional<QString> SwayShortcuts::run(const QString& commands) {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(kReplyMs)) return socket.errorString();
    socket.write(message(kRunCommand, commands.toUtf8()));
    if (!socket.waitForBytesWritten(kReplyMs)) return socket.errorString();
    const auto answer = reply(socket);
    if (!answer) return t(QStringLiteral("geen antwoord"), QStringLiteral("no answer"));
    // One result per command; the first refusal is the one to tell.
    for (const auto& result : QJsonDocument::fromJson(*answer).array()) {
        const QJsonObject object = result.toObject();
        if (!object.value(QStringLiteral("success")).toBool())
            return object.value(QStringLiteral("error")).toString(QStringLiteral("?"));
    }
    return std::nullopt;
}

bool SwayShortcuts::subscribe() {
    if (events_ && events_->state() == QLocalSocket::ConnectedState) return true;
    events_ = std::make_unique<QLocalSocket>();
    events_->connectToServer(socketPath_);
    if (!events_->waitForConnected(kReplyMs)) return false;
    events_->write(message(kSubscribe, QByteArrayLiteral("[\"binding\"]")));
    if (!events_->waitForBytesWritten(kReplyMs)) return false;
    const auto answer = reply(*events_);
    if (!answer || !QJsonDocument::fromJson(*answer).object().value(QStringLiteral("success")).toBool()) return false;
    pending_.clear();
    connect(events_.get(), &QLocalSocket::readyRead, this, &SwayShortcuts::readEvents);
    return true;
}

void SwayShortcuts::readEvents() {
    pending_ += events_->readAll();
    while (auto whole = takeMessage(pending_)) {
        if (whole->first != kBindingEvent) continue;
        const QString command = QJsonDocument::fromJson(whole->second)
                                    .object()
                                    .value(QStringLiteral("binding"))
                                    .toObject()
                                    .value(QStringLiteral("command"))
                                    .toString();
        if (command == kPressedCommand) Q_EMIT pressed();
        // sway fires the release binding only for the key alone, not after Super_R+a.
        if (command == kReleasedCommand) {
            Q_EMIT released();
            Q_EMIT toggled();
        }
    }
}

ShortcutBinding SwayShortcuts::bind(const ShortcutKey& key, bool /*mayWriteSettings*/) {
    const auto names = desktopKeyNames(key.keyCode, key.flag);
    if (!names) {
        return {
            ShortcutBinding::State::Unavailable,
            unavailable(QStringLiteral("Sway kan %1 niet als sneltoets binden: kies een andere toets").arg(key.label),
                        QStringLiteral("Sway cannot bind %1 as a shortcut: choose another key").arg(key.label))};
    }
    if (!subscribe()) {
        return {ShortcutBinding::State::Unavailable,
                unavailable(QStringLiteral("Sway antwoordt niet op %1").arg(socketPath_),
                            QStringLiteral("Sway does not answer on %1").arg(socketPath_))};
    }
    if (!boundKey_.isEmpty() && boundKey_ != names->swayBindsym) unbind();
    if (const auto refused = run(bindCommand(names->swayBindsym))) {
        appLog(QStringLiteral("Sway weigert de sneltoets %1: %2").arg(names->swayBindsym, *refused));
        return {ShortcutBinding::State::Unavailable,
                unavailable(QStringLiteral("Sway weigert de sneltoets %1: %2").arg(key.label, *refused),
                            QStringLiteral("Sway refuses the shortcut %1: %2").arg(key.label, *refused))};
    }
    boundKey_ = names->swayBindsym;
    appLog(QStringLiteral("Sneltoets %1 gebonden in sway (tot Talvo stopt)").arg(boundKey_));
    return {ShortcutBinding::State::Bound,
            t(QStringLiteral("%1 is gebonden in sway zolang Talvo draait").arg(key.label),
              QStringLiteral("%1 is bound in sway while Talvo runs").arg(key.label))};
}

void SwayShortcuts::unbind() {
    if (boundKey_.isEmpty()) return;
    if (const auto refused = run(unbindCommand(boundKey_)))
        appLog(QStringLiteral("Sway haalt de sneltoets %1 niet weg: %2").arg(boundKey_, *refused));
    boundKey_.clear();
}

}  // namespace talvo

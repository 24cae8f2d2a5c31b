#include "platform/linux/PortalClipboardPasteboard.h"

#include "base/AppLog.h"
#include "platform/linux/PipeWriter.h"
#include "platform/linux/PortalRemoteDesktop.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace talvo {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Clipboard");

// The text types X11 and Wayland programs ask for, all of them UTF-8.
constexpr const char* kTextTypes[] = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT", "STRING"};

QDBusMessage portalCall(const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call.setArguments(arguments);
    return call;
}

}  // namespace

PortalClipboardPasteboard::PortalClipboardPasteboard(QDBusConnection bus, PortalRemoteDesktop& session,
                                                     std::unique_ptr<Pasteboard> fallback)
    : bus_(std::move(bus)), session_(&session), fallback_(std::move(fallback)) {
    // A reader that goes away mid-transfer must cost a failed write, not the process.
    std::signal(SIGPIPE, SIG_IGN);
    session.useClipboard();
    bus_.connect(kService, kPath, kInterface, QStringLiteral("SelectionTransfer"), this,
                 SLOT(transfer(QDBusObjectPath, QString, uint)));
    bus_.connect(kService, kPath, kInterface, QStringLiteral("SelectionOwnerChanged"), this,
                 SLOT(ownerChanged(QDBusObjectPath, QVariantMap)));
}

PortalClipboardPasteboard::~PortalClipboardPasteboard() = default;

bool PortalClipboardPasteboard::offer(std::map<QString, QByteArray> formats) {
    if (!session_ || !session_->clipboardReady() || formats.empty()) return false;
    QStringList types;
    for (const auto& [type, bytes] : formats) types << type;
    formats_ = std::move(formats);
    QDBusMessage call =
        portalCall(QStringLiteral("SetSelection"), {QVariant::fromValue(QDBusObjectPath(session_->session())),
                                                    QVariantMap{{QStringLiteral("mime_types"), types}}});
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<> reply = *w;
        if (reply.isError())
            appLog(QStringLiteral("Klembordportaal: SetSelection mislukt (%1)").arg(reply.error().message()));
    });
    throughPortal_ = owner_ = true;
    return true;
}

void PortalClipboardPasteboard::setString(const QString& text) {
    std::map<QString, QByteArray> formats;
    const QByteArray utf8 = text.toUtf8();
    for (const char* type : kTextTypes) formats[QString::fromLatin1(type)] = utf8;
    if (offer(std::move(formats))) return;
    throughPortal_ = false;
    fallback_->setString(text);
}

void PortalClipboardPasteboard::setSelection(const QString& text) { fallback_->setSelection(text); }

ClipboardContents PortalClipboardPasteboard::contents() {
    if (!throughPortal_ || !owner_) return fallback_->contents();
    ClipboardContents contents;
    for (const auto& [type, bytes] : formats_) contents.formats.emplace_back(type, bytes);
    return contents;
}

void PortalClipboardPasteboard::setContents(const ClipboardContents& contents) {
    std::map<QString, QByteArray> formats(contents.formats.begin(), contents.formats.end());
    if (offer(std::move(formats))) return;
    throughPortal_ = false;
    fallback_->setContents(contents);
}

bool PortalClipboardPasteboard::holdsOwnContents() {
    if (!throughPortal_) return fallback_->holdsOwnContents();
    // A session that ended took the portal's clipboard with it.
    return owner_ && session_ && session_->clipboardReady();
}

void PortalClipboardPasteboard::transfer(const QDBusObjectPath& session, const QString& type, uint serial) {
    if (!session_ || session.path() != session_->session()) return;
    const auto format = formats_.find(type);
    if (format == formats_.end()) {
        writeDone(session.path(), serial, false);
        return;
    }
    QDBusMessage call = portalCall(QStringLiteral("SelectionWrite"), {QVariant::fromValue(session), serial});
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, path = session.path(), serial, bytes = format->second](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
                const int fd = reply.isError() ? -1 : ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
                if (fd < 0) {
                    appLog(QStringLiteral("Klembordportaal: geen pijp om te schrijven (%1)")
                               .arg(reply.isError() ? reply.error().message() : QStringLiteral("dup")));
                    writeDone(path, serial, false);
                    return;
                }
                // Written as the reader takes it: a megabyte does not fit a pipe.
                PipeWriter::start(fd, bytes, this,
                                  [self = QPointer<PortalClipboardPasteboard>(this), path, serial](bool complete) {
                                      if (self) self->writeDone(path, serial, complete);
                                  });
            });
}

void PortalClipboardPasteboard::writeDone(const QString& session, uint serial, bool success) {
    bus_.asyncCall(portalCall(QStringLiteral("SelectionWriteDone"),
                              {QVariant::fromValue(QDBusObjectPath(session)), serial, success}));
}

void PortalClipboardPasteboard::ownerChanged(const QDBusObjectPath& session, const QVariantMap& options) {
    if (!session_ || session.path() != session_->session()) return;
    const QVariant isOwner = options.value(QStringLiteral("session_is_owner"));
    if (isOwner.isValid()) owner_ = isOwner.toBool();
}

}  // namespace talvo

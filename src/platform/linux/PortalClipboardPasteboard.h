#pragma once

#include "platform/Pasteboard.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <map>
#include <memory>

class QDBusObjectPath;

namespace talvo {

class PortalRemoteDesktop;

// The clipboard through the Clipboard portal, inside the RemoteDesktop portal's session
// (GNOME 48): the compositor then takes the text from this program even while none of its
// windows has the focus. Like every clipboard here it is a promise: the portal asks for
// the text each time a program pastes, and this object writes it into the pipe the portal
// hands over. Until the session runs with the clipboard granted (before the user's
// consent, after a refusal) the fallback, the X11 clipboard through Xwayland, holds the
// text. Main thread only.
class PortalClipboardPasteboard final : public QObject, public Pasteboard {
    Q_OBJECT
public:
    // Asks session for the clipboard from its next start.
    PortalClipboardPasteboard(QDBusConnection bus, PortalRemoteDesktop& session, std::unique_ptr<Pasteboard> fallback);
    ~PortalClipboardPasteboard() override;
    PortalClipboardPasteboard(const PortalClipboardPasteboard&) = delete;
    PortalClipboardPasteboard& operator=(const PortalClipboardPasteboard&) = delete;

    void setString(const QString& text) override;
    // The portal has no primary selection: that stays the fallback's.
    void setSelection(const QString& text) override;
    ClipboardContents contents() override;
    void setContents(const ClipboardContents& contents) override;
    bool holdsOwnContents() override;

    // Whether the text set last went through the portal.
    bool throughPortal() const { return throughPortal_; }

private Q_SLOTS:
    void transfer(const QDBusObjectPath& session, const QString& type, uint serial);
    void ownerChanged(const QDBusObjectPath& session, const QVariantMap& options);

private:
    bool offer(std::map<QString, QByteArray> formats);
    void writeDone(const QString& session, uint serial, bool success);

    QDBusConnection bus_;
    QPointer<PortalRemoteDesktop> session_;
    std::unique_ptr<Pasteboard> fallback_;
    std::map<QString, QByteArray> formats_;  // what the portal is handed, by type
    bool throughPortal_ = false;
    bool owner_ = false;  // no other program took the clipboard since
};

}  // namespace talvo

#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace talvo {

// How a portal answered a request (its Response signal's first argument).
enum class PortalAnswer {
    Granted,    // 0
    Cancelled,  // 1: the user said no, or closed the dialog
    Failed,     // 2, or any code the portal did not define
};
PortalAnswer portalAnswer(unsigned response);

// The RemoteDesktop portal's answer to Start.
struct RemoteDesktopStart {
    PortalAnswer answer = PortalAnswer::Failed;
    // A granted session that holds no keyboard cannot type: it counts as failed.
    bool keyboard = false;
    // The token that starts the next session without asking; none when the portal gave
    // none (a token is good for one start, so an older one is spent either way).
    std::optional<QString> restoreToken;
    // Whether the session may set the clipboard (the Clipboard portal, when requested).
    bool clipboard = false;
};
RemoteDesktopStart readRemoteDesktopStart(unsigned response, const QVariantMap& results);

// The options of SelectDevices: the keyboard only; from the portal's version 2 on, a
// session kept until the user revokes it, and the stored token if there is one.
QVariantMap remoteDesktopDeviceOptions(unsigned portalVersion, const QString& restoreToken);

}  // namespace talvo

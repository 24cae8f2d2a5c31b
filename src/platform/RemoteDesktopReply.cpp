#include "platform/RemoteDesktopReply.h"

namespace talvo {
namespace {

// The portal's device types (a bit mask) and persist modes.
constexpr unsigned kKeyboard = 1;
constexpr unsigned kPersistUntilRevoked = 2;
constexpr unsigned kRestoreSince = 2;

}  // namespace

PortalAnswer portalAnswer(unsigned response) {
    switch (response) {
        case 0: return PortalAnswer::Granted;
        case 1: return PortalAnswer::Cancelled;
        default: return PortalAnswer::Failed;
    }
}

RemoteDesktopStart readRemoteDesktopStart(unsigned response, const QVariantMap& results) {
    RemoteDesktopStart start;
    start.answer = portalAnswer(response);
    if (start.answer != PortalAnswer::Granted) return start;
    // Only the keyboard was asked for: a portal that names no devices granted that.
    const QVariant devices = results.value(QStringLiteral("devices"));
    start.keyboard = !devices.isValid() || (devices.toUInt() & kKeyboard) != 0;
    if (!start.keyboard) {
        start.answer = PortalAnswer::Failed;
        return start;
    }
    const QVariant token = results.value(QStringLiteral("restore_token"));
    if (token.typeId() == QMetaType::QString && !token.toString().isEmpty()) start.restoreToken = token.toString();
    start.clipboard = results.value(QStringLiteral("clipboard_enabled")).toBool();
    return start;
}

QVariantMap remoteDesktopDeviceOptions(unsigned portalVersion, const QString& restoreToken) {
    QVariantMap options{{QStringLiteral("types"), kKeyboard}};
    if (portalVersion < kRestoreSince) return options;
    options.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
    if (!restoreToken.isEmpty()) options.insert(QStringLiteral("restore_token"), restoreToken);
    return options;
}

}  // namespace talvo

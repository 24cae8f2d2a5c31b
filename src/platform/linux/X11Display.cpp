#include "platform/linux/X11Display.h"

// X11 after everything else: its macros clash with Qt's names.
#include <X11/Xlib.h>

namespace talvo {

std::optional<QString> unreachableX11Display() {
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith(QLatin1String("xcb"))) return std::nullopt;
    const QByteArray name = qgetenv("DISPLAY");
    if (name.isEmpty()) return QString();
    Display* display = XOpenDisplay(name.constData());
    if (!display) return QString::fromLocal8Bit(name);
    XCloseDisplay(display);
    return std::nullopt;
}

}  // namespace talvo

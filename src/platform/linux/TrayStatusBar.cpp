#include "platform/linux/TrayStatusBar.h"

#include "platform/linux/TintedIcon.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>

#include <algorithm>
#include <functional>
#include <utility>

#include <xcb/xcb.h>
// X11 after everything else: its macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace talvo {
namespace {

Display* x11Display();

// The tray host's window (the owner of the tray selection), none without a host.
Window trayManager(Display* dpy) {
    const QByteArray selection = "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(dpy));
    return XGetSelectionOwner(dpy, XInternAtom(dpy, selection.constData(), False));
}

// Tells when the colours a mask image is tinted with may have changed: the application
// palette (a light or dark theme chosen) or the colours the tray host asks for.
class TintWatcher final : public QObject, public QAbstractNativeEventFilter {
public:
    explicit TintWatcher(std::function<void()> changed) : changed_(std::move(changed)) {
        QCoreApplication::instance()->installEventFilter(this);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~TintWatcher() override {
        if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
    }
    TintWatcher(const TintWatcher&) = delete;
    TintWatcher& operator=(const TintWatcher&) = delete;

    // Listens to the property changes of the tray host there is now (it may have been
    // replaced since the last time).
    void watchTrayHost() {
        Display* dpy = x11Display();
        if (!dpy) return;
        const Window manager = trayManager(dpy);
        if (manager == 0 || manager == watched_) return;
        watched_ = manager;
        colorsAtom_ = XInternAtom(dpy, "_NET_SYSTEM_TRAY_COLORS", False);
        // Added to what this process already hears from it: Qt follows the host's
        // window too, and one mask per client and window serves both.
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(dpy, manager, &attributes) == 0) return;
        XSelectInput(dpy, manager, attributes.your_event_mask | PropertyChangeMask);
        XFlush(dpy);
    }

    bool eventFilter(QObject* target, QEvent* event) override {
        if (target == QCoreApplication::instance() &&
            (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange))
            changed_();
        return false;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || watched_ == 0) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
        const auto* property = static_cast<const xcb_property_notify_event_t*>(message);
        if (property->window == watched_ && property->atom == colorsAtom_) changed_();
        return false;
    }

private:
    std::function<void()> changed_;
    Window watched_ = 0;
    Atom colorsAtom_ = 0;
};

class TrayStatusItem final : public StatusItem {
public:
    TrayStatusItem() {
        tray_.setToolTip(QStringLiteral("Talvo"));
        // The item is the application's only way in: a plain click opens the menu too,
        // not only the context click.
        QObject::connect(&tray_, &QSystemTrayIcon::activated, &tray_, [this](QSystemTrayIcon::ActivationReason r) {
            if (r == QSystemTrayIcon::Trigger && menu_) menu_->popup(QCursor::pos());
        });
    }

    void setAutosaveName(const QString& name) override { tray_.setObjectName(name); }

    void setImage(const QIcon& image) override {
        mask_ = image.isMask() ? image : QIcon();
        tint_ = QColor();
        if (mask_.isNull()) tray_.setIcon(image);
        retint();
        // Shown even without a tray host: Qt docks the icon as soon as one appears.
        tray_.show();
        // After the show, which has Qt follow the host's window.
        watcher_.watchTrayHost();
    }

    void setMenu(QMenu* menu) override {
        menu_ = menu;
        tray_.setContextMenu(menu);
    }

private:
    // A mask image in the colour asked for now; nothing to do while that is its colour.
    void retint() {
        if (mask_.isNull()) return;
        const QColor color = trayForegroundColor();
        if (color == tint_) return;
        tint_ = color;
        tray_.setIcon(tintedIcon(mask_, color));
    }

    QSystemTrayIcon tray_;
    QPointer<QMenu> menu_;
    QIcon mask_;   // the image shown, when it is a mask
    QColor tint_;  // the colour it is shown in
    // A host that came up after the icon is followed from its first change of palette on.
    TintWatcher watcher_{[this] {
        retint();
        watcher_.watchTrayHost();
    }};
};

Display* x11Display() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

}  // namespace

std::unique_ptr<StatusItem> TrayStatusBar::makeStatusItem() { return std::make_unique<TrayStatusItem>(); }

bool TrayStatusBar::isAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

std::optional<QColor> advertisedTrayForeground() {
    Display* dpy = x11Display();
    if (!dpy) return std::nullopt;
    const Window manager = trayManager(dpy);
    if (manager == 0) return std::nullopt;
    const Atom colorsAtom = XInternAtom(dpy, "_NET_SYSTEM_TRAY_COLORS", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status =
        XGetWindowProperty(dpy, manager, colorsAtom, 0, 12, False, XA_CARDINAL, &type, &format, &count, &after, &data);
    std::optional<QColor> color;
    // Foreground, error, warning, success: red, green, blue of each on a 16-bit scale.
    if (status == Success && data && format == 32 && count >= 3) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        const auto channel = [](unsigned long v) { return static_cast<int>(std::min<unsigned long>(v, 0xFFFF)); };
        color = QColor::fromRgba64(static_cast<quint16>(channel(values[0])), static_cast<quint16>(channel(values[1])),
                                   static_cast<quint16>(channel(values[2])));
    }
    if (data) XFree(data);
    return color;
}

QColor trayForegroundColor() {
    if (const auto advertised = advertisedTrayForeground()) return *advertised;
    return QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
}

}  // namespace talvo

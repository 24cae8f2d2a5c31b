#include "platform/linux/TrayStatusBar.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>

#include <algorithm>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace talvo {
namespace {

// A mask image in one colour, with the margins a menu-bar item has around its image
// (an 18 × 16 image in a 22-point bar), so it sits in the tray like a native icon.
class TintedEngine final : public QIconEngine {
public:
    TintedEngine(QIcon mask, QColor color) : mask_(std::move(mask)), color_(color) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawImage(rect, render(rect.size(), dpr, mode, state));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return QPixmap::fromImage(render(size, 1.0, mode, state));
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal) override {
        return pixmap(size, mode, state);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64)};
    }
    QIconEngine* clone() const override { return new TintedEngine(mask_, color_); }
    QString key() const override { return QStringLiteral("TalvoTinted"); }

private:
    QImage render(const QSize& size, qreal dpr, QIcon::Mode mode, QIcon::State state) const {
        QImage image((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        const qreal unit = std::min(size.width(), size.height()) / 22.0;
        const QSizeF inner(18 * unit, 16 * unit);
        const QRectF target(QPointF((size.width() - inner.width()) / 2, (size.height() - inner.height()) / 2), inner);
        QPainter p(&image);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPixmap shape = mask_.pixmap(inner.toSize(), dpr, mode, state);
        p.drawPixmap(target, shape, QRectF(QPointF(0, 0), QSizeF(shape.size())));
        // Keep the shape's alpha, take the colour.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), color_);
        return image;
    }

    QIcon mask_;
    QColor color_;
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
        tray_.setIcon(image.isMask() ? QIcon(new TintedEngine(image, trayForegroundColor())) : image);
        // Shown even without a tray host: Qt docks the icon as soon as one appears.
        tray_.show();
    }

    void setMenu(QMenu* menu) override {
        menu_ = menu;
        tray_.setContextMenu(menu);
    }

private:
    QSystemTrayIcon tray_;
    QPointer<QMenu> menu_;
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
    const QByteArray selection = "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(dpy));
    const Atom selectionAtom = XInternAtom(dpy, selection.constData(), False);
    const Window manager = XGetSelectionOwner(dpy, selectionAtom);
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

#include "platform/linux/TintedIcon.h"

#include "platform/IconPixmapSize.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <utility>

namespace talvo {
namespace {

class TintedEngine final : public QIconEngine {
public:
    TintedEngine(QIcon mask, QColor color) : mask_(std::move(mask)), color_(color) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawImage(rect, render((QSizeF(rect.size()) * dpr).toSize(), dpr, mode, state));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return QPixmap::fromImage(render(size, 1.0, mode, state));
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return QPixmap::fromImage(render(scaledPixmapDeviceSize(size, scale), scale > 0 ? scale : 1.0, mode, state));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64)};
    }
    QIconEngine* clone() const override { return new TintedEngine(mask_, color_); }
    QString key() const override { return QStringLiteral("TalvoTinted"); }

private:
    // device: the image's size in device pixels, dpr of them to a point.
    QImage render(const QSize& device, qreal dpr, QIcon::Mode mode, QIcon::State state) const {
        QImage image(device, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        const QSizeF size = QSizeF(device) / dpr;
        const qreal unit = std::min(size.width(), size.height()) / 22.0;
        const QSizeF inner(18 * unit, 16 * unit);
        const QRectF target(QPointF((size.width() - inner.width()) / 2, (size.height() - inner.height()) / 2), inner);
        QPainter p(&image);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPixmap shape = mask_.pixmap(inner.toSize(), dpr, mode, state);
        p.drawPixmap(target, shape, QRectF(QPointF(0, 0), QSizeF(shape.size())));
        // Keep the shape's alpha, take the colour.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRectF(QPointF(0, 0), size), color_);
        return image;
    }

    QIcon mask_;
    QColor color_;
};

}  // namespace

QIcon tintedIcon(const QIcon& mask, const QColor& color) { return QIcon(new TintedEngine(mask, color)); }

}  // namespace talvo

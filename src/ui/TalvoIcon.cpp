#include "ui/TalvoIcon.h"

#include "platform/IconPixmapSize.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

namespace talvo::TalvoIcon {
namespace {

constexpr qreal kWidth = 18;
constexpr qreal kHeight = 16;

// The geometry is laid out with the origin at the bottom left and y pointing up, the
// way the shapes were designed; this turns such a rectangle into painter coordinates.
QRectF flipped(qreal x, qreal y, qreal w, qreal h) { return QRectF(x, kHeight - y - h, w, h); }

QPainterPath bars() {
    const QRectF rect(0, 0, kWidth, kHeight);
    constexpr int n = 3;
    constexpr qreal barWidth = 2.0;
    constexpr qreal gap = 2.6;
    constexpr qreal heights[n] = {0.42, 0.78, 0.42};
    const qreal midX = rect.center().x();
    const qreal midY = rect.center().y();
    qreal x = midX - (barWidth * n + gap * (n - 1)) / 2;
    QPainterPath path;
    for (const qreal f : heights) {
        const qreal h = f * (rect.height() - 6);
        path.addRoundedRect(flipped(x, midY - h / 2, barWidth, h), 1.0, 1.0);
        x += barWidth + gap;
    }
    return path;
}

void drawUnit(QPainter& p, const QString& state) {
    const QRectF rect(0, 0, kWidth, kHeight);
    const QRectF inset = rect.adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath outline;
    outline.addRoundedRect(inset, 3.5, 3.5);
    const QColor black(Qt::black);
    const QPen pen(black, 1.5);
    const qreal midX = rect.center().x();
    const qreal midY = rect.center().y();

    if (state == QLatin1String("waveform")) {
        // The filled shape with the bars punched out as transparent slots.
        p.setPen(pen);
        p.setBrush(black);
        p.drawPath(outline);
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        p.setPen(Qt::NoPen);
        p.drawPath(bars());
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        return;
    }

    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    p.setPen(Qt::NoPen);
    p.setBrush(black);

    if (state == QLatin1String("hourglass")) {
        constexpr qreal d = 2.4;
        for (const qreal dx : {-5.8, -1.2, 3.4}) p.drawEllipse(flipped(midX + dx, midY - 1.2, d, d));
    } else if (state == QLatin1String("keyboard")) {
        QFont font;
        font.setPixelSize(10);  // Qt takes whole pixels here; scaled below to 9.5
        font.setBold(true);
        const QString text = QStringLiteral("?");
        p.save();
        p.translate(midX, midY);
        p.scale(0.95, 0.95);
        const QFontMetricsF metrics(font);
        const QRectF box = metrics.boundingRect(text);
        p.setFont(font);
        p.setPen(black);
        // Centred on its own ink box, the way the size of the text is measured.
        p.drawText(QPointF(-box.width() / 2 - box.left(), -box.top() - box.height() / 2), text);
        p.restore();
    } else {
        p.drawPath(bars());
    }
}

// Paints the image fresh for whatever size and pixel ratio is asked, so it never
// goes through a scaled bitmap.
class Engine final : public QIconEngine {
public:
    explicit Engine(QString state) : state_(std::move(state)) {}

    // Through a layer of its own: the waveform's cut-outs must not punch holes into
    // whatever the painter has drawn underneath.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QImage layer((QSizeF(rect.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(dpr);
        layer.fill(Qt::transparent);
        {
            QPainter p(&layer);
            draw(p, state_, QRectF(QPointF(0, 0), QSizeF(rect.size())));
        }
        painter->drawImage(rect, layer);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // Painted in device pixels, then marked with the scale.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        const QSize device = scaledPixmapDeviceSize(size, scale);
        QPixmap pm(device);
        pm.fill(Qt::transparent);
        {
            QPainter p(&pm);
            paint(&p, QRect(QPoint(0, 0), device), mode, state);
        }
        if (scale > 0) pm.setDevicePixelRatio(scale);
        return pm;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {QSize(18, 16), QSize(36, 32), QSize(54, 48)};
    }

    QIconEngine* clone() const override { return new Engine(state_); }
    QString key() const override { return QStringLiteral("TalvoIcon"); }

private:
    QString state_;
};

}  // namespace

void draw(QPainter& painter, const QString& state, const QRectF& target) {
    const qreal scale = std::min(target.width() / kWidth, target.height() / kHeight);
    if (scale <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(target.center().x() - kWidth * scale / 2, target.center().y() - kHeight * scale / 2);
    painter.scale(scale, scale);
    drawUnit(painter, state);
    painter.restore();
}

QIcon menuBar(const QString& state) {
    static QHash<QString, QIcon> cache;
    const auto it = cache.constFind(state);
    if (it != cache.constEnd()) return *it;
    QIcon icon(new Engine(state));
    icon.setIsMask(true);
    cache.insert(state, icon);
    return icon;
}

}  // namespace talvo::TalvoIcon

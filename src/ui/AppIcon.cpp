#include "ui/AppIcon.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>

namespace talvo {
namespace {

// Drawn on a 100 × 100 grid; drawAppIcon scales it.
constexpr double kGrid = 100.0;

void drawTile(QPainter& p) {
    // A tile a little inside the grid, as desktop icons leave room for their shadow.
    const QRectF tile(4, 4, 92, 92);
    QLinearGradient fill(tile.topLeft(), tile.bottomRight());
    fill.setColorAt(0.0, QColor(0x3f, 0xb8, 0xe8));
    fill.setColorAt(1.0, QColor(0x27, 0x3f, 0xb4));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(tile, 22, 22);

    // A soft light on the upper half gives the tile some depth.
    QLinearGradient gloss(QPointF(0, 4), QPointF(0, 50));
    gloss.setColorAt(0.0, QColor(255, 255, 255, 60));
    gloss.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setBrush(gloss);
    p.drawRoundedRect(tile, 22, 22);
}

void drawWaves(QPainter& p) {
    // Bars of a level meter on each side, falling off away from the microphone.
    struct Bar {
        double x, height;
    };
    constexpr std::array<Bar, 3> kBars{{{25, 28}, {17.5, 18}, {10, 10}}};
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 190));
    for (const Bar& bar : kBars) {
        for (const double x : {bar.x, kGrid - bar.x}) {
            const QRectF r(x - 2.5, 45 - bar.height / 2, 5, bar.height);
            p.drawRoundedRect(r, 2.5, 2.5);
        }
    }
}

void drawMicrophone(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The capsule.
    p.drawRoundedRect(QRectF(40, 18, 20, 38), 10, 10);
    // Its grille: three darker slots.
    p.setBrush(QColor(0x27, 0x3f, 0xb4, 90));
    for (const double y : {28.0, 34.0, 40.0}) p.drawRoundedRect(QRectF(45, y, 10, 2.4), 1.2, 1.2);

    // The holder around the capsule, the stand and the foot.
    QPen pen(Qt::white, 5.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath holder;
    holder.moveTo(33, 45);
    holder.arcTo(QRectF(33, 28, 34, 34), 180, 180);
    p.drawPath(holder);
    p.drawLine(QPointF(50, 62), QPointF(50, 78));
    p.drawLine(QPointF(40, 78), QPointF(60, 78));
}

}  // namespace

void drawAppIcon(QPainter& painter, const QRectF& target) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(target.topLeft());
    painter.scale(target.width() / kGrid, target.height() / kGrid);
    drawTile(painter);
    drawWaves(painter);
    drawMicrophone(painter);
    painter.restore();
}

QIcon appIcon() {
    static const QIcon icon = [] {
        QIcon made;
        for (const int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
            QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            drawAppIcon(painter, QRectF(0, 0, size, size));
            painter.end();
            made.addPixmap(QPixmap::fromImage(image));
        }
        return made;
    }();
    return icon;
}

}  // namespace talvo

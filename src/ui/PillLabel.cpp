#include "ui/PillLabel.h"

#include <QPainter>

namespace talvo {

PillLabel::PillLabel(QWidget* parent) : QLabel(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAlignment(Qt::AlignCenter);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(1, 1, 1, 0.92f));
    setPalette(palette);
}

void PillLabel::paintEvent(QPaintEvent* event) {
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The meter's own capsule colour, so the pieces read as one panel.
        p.setBrush(QColor::fromRgbF(0.07f, 0.07f, 0.07f, 0.88f));
        const QRectF b = rect();
        p.drawRoundedRect(b, b.height() / 2, b.height() / 2);
    }
    QLabel::paintEvent(event);
}

}  // namespace talvo

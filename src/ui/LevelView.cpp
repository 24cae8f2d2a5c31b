#include "ui/LevelView.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace talvo {

LevelView::LevelView(QWidget* parent) : QWidget(parent), levels_(kHistory, 0.0f) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    resize(sizeHint());
}

void LevelView::push(float level) {
    levels_.erase(levels_.begin());
    levels_.push_back(level);
    update();
}

void LevelView::reset() {
    std::fill(levels_.begin(), levels_.end(), 0.0f);
    update();
}

void LevelView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF b = rect();

    p.setBrush(QColor::fromRgbF(0.07f, 0.07f, 0.07f, 0.88f));
    p.drawRoundedRect(b, b.height() / 2, b.height() / 2);

    // The system's red.
    p.setBrush(QColor(255, 59, 48));
    p.drawEllipse(QRectF(16, b.center().y() - 4.5, 9, 9));

    if (levels_.empty()) return;
    // The meter area is symmetric about the middle line, so top and bottom margins agree.
    const QRectF a(34, 9, b.width() - 50, b.height() - 18);
    const qreal slot = a.width() / static_cast<qreal>(levels_.size());
    const qreal w = 0.44 * slot;
    p.setBrush(QColor::fromRgbF(1, 1, 1, 0.92f));
    for (std::size_t i = 0; i < levels_.size(); ++i) {
        const qreal h = std::max(a.height() * static_cast<qreal>(levels_[i]), 2.5);
        const qreal x = a.left() + slot * static_cast<qreal>(i) + 0.28 * slot;
        const qreal y = a.center().y() - h / 2;
        p.drawRoundedRect(QRectF(x, y, w, h), w / 2, w / 2);
    }
}

}  // namespace talvo

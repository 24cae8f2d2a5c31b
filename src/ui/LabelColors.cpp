#include "ui/LabelColors.h"

#include <QPalette>
#include <QWidget>

namespace talvo {
namespace {

void fadeText(QWidget& label, double opacity) {
    QPalette palette = label.palette();
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(static_cast<float>(opacity));
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    label.setPalette(palette);
}

}  // namespace

void useSecondaryLabelColor(QWidget& label) { fadeText(label, 0.55); }
void useTertiaryLabelColor(QWidget& label) { fadeText(label, 0.35); }

}  // namespace talvo

#include "ui/LabelFit.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>

namespace talvo {

void shrinkTextToFit(QLabel& label, int minimumPixelSize) {
    QFont font = label.font();
    int size = QFontInfo(font).pixelSize();
    while (size > minimumPixelSize && QFontMetrics(font).horizontalAdvance(label.text()) > label.width()) {
        font.setPixelSize(--size);
    }
    if (font != label.font()) label.setFont(font);
}

}  // namespace talvo

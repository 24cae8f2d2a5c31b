#include "platform/IconPixmapSize.h"

#include <QSizeF>
#include <QVersionNumber>
#include <QtGlobal>

namespace talvo {

QSize scaledPixmapDeviceSize(const QSize& size, qreal scale) {
    static const bool logical = QVersionNumber::fromString(QString::fromLatin1(qVersion())) >= QVersionNumber(6, 8);
    if (!logical || scale <= 0) return size;
    return (QSizeF(size) * scale).toSize();
}

}  // namespace talvo

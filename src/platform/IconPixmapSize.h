#pragma once

#include <QSize>

namespace talvo {

// The size in device pixels that a QIconEngine::scaledPixmap() call asks for. Qt before
// 6.8 passes that size itself; from 6.8 on it passes the logical size and the scale. Decided
// by the Qt the program runs with, not the one it was built with: a package built on one
// runs on the other.
QSize scaledPixmapDeviceSize(const QSize& size, qreal scale);

}  // namespace talvo

#pragma once

#include <QIcon>

class QPainter;
class QRectF;

namespace talvo {

// Talvo's application icon (About window, offer window, window-manager icon): a
// microphone between sound waves on a rounded blue tile, drawn as vectors, so every size
// is sharp. The QIcon is made on first use and holds sizes 16 to 512 pixels.
QIcon appIcon();

// Draws the icon scaled into the square `target` (the painter's state is kept).
void drawAppIcon(QPainter& painter, const QRectF& target);

}  // namespace talvo

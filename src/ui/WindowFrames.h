#pragma once

#include <QFont>
#include <QRect>
#include <QString>

class QLabel;
class QWidget;

namespace talvo {

// Window layouts are given as x, y, width, height with the origin at the bottom left of
// the content; Qt's origin is the top left.
constexpr QRect frameFromBottom(int x, int y, int width, int height, int contentHeight) {
    return QRect(x, contentHeight - y - height, width, height);
}

// A fixed-size window with a title and a close button only (no resizing, no minimising).
void makeFixedTitledWindow(QWidget& window, int width, int height);

// A label of one font size and weight at a fixed place in the content.
QLabel* addLabel(QWidget& content, const QString& text, const QRect& at, int pixelSize,
                 QFont::Weight weight = QFont::Normal);

// Centres the window on the screen, brings it to the front and gives it the keyboard.
void presentWindow(QWidget& window);

}  // namespace talvo

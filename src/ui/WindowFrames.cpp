#include "ui/WindowFrames.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace talvo {

void makeFixedTitledWindow(QWidget& window, int width, int height) {
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window.setFixedSize(width, height);
}

void presentWindow(QWidget& window) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace talvo

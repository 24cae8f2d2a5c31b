#include "ui/FixedWindow.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace talvo {

void makeFixedTitledWindow(QWidget& window) {
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

void fitFixedWindow(QWidget& window, int width) {
    QLayout* layout = window.layout();
    if (!layout) return;
    layout->activate();
    const QSize minimum = window.minimumSizeHint();
    const int w = std::max(width, minimum.width());
    const int wanted = window.hasHeightForWidth() ? window.heightForWidth(w) : window.sizeHint().height();
    window.setFixedSize(w, std::max(wanted, minimum.height()));
    // A hidden window lays out only when shown; the controls have their places at once.
    layout->setGeometry(window.rect());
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

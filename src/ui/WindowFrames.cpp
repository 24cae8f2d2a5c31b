#include "ui/WindowFrames.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

namespace talvo {

QLabel* addLabel(QWidget& content, const QString& text, const QRect& at, int pixelSize, QFont::Weight weight) {
    auto* label = new QLabel(text, &content);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    label->setGeometry(at);
    return label;
}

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

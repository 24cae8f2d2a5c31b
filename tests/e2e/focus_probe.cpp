// A window with one text field over the whole screen, for end-to-end tests: prints
// "ready <window id>" once the field has the focus, and "press <x> <y>" for each click.
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

class Field final : public QLineEdit {
protected:
    void mousePressEvent(QMouseEvent* e) override {
        const QPoint p = e->globalPosition().toPoint();
        std::printf("press %d %d\n", p.x(), p.y());
        std::fflush(stdout);
        QLineEdit::mousePressEvent(e);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Field field;
    field.setGeometry(QGuiApplication::primaryScreen()->geometry());
    field.show();
    field.activateWindow();
    field.setFocus();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!field.hasFocus()) return;
        std::printf("ready %llu\n", static_cast<unsigned long long>(field.winId()));
        std::fflush(stdout);
        poll.stop();
    });
    poll.start(20);
    return QApplication::exec();
}

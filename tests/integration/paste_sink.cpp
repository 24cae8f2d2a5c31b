// An X client with a focused text field for paste tests. It appends to the file named on
// its command line: "ready" once shown, "focus" when the field gets the keyboard focus,
// "blur" when it loses it,
// "key <name> <modifiers> <X keycode>" for every key press it receives and
// "text <contents>" whenever the field changes.
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QStringList>
#include <QTimer>

namespace {

QString outPath;

void record(const QString& line) {
    QFile f(outPath);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append)) f.write((line + QLatin1Char('\n')).toUtf8());
}

class RecordingField final : public QLineEdit {
protected:
    // On Wayland the compositor activates a new window a moment after it is shown: keys
    // sent before then go elsewhere.
    void focusInEvent(QFocusEvent* event) override {
        record(QStringLiteral("focus"));
        QLineEdit::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        record(QStringLiteral("blur"));
        QLineEdit::focusOutEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        QStringList mods;
        if (event->modifiers() & Qt::ControlModifier) mods << QStringLiteral("ctrl");
        if (event->modifiers() & Qt::ShiftModifier) mods << QStringLiteral("shift");
        if (event->modifiers() & Qt::AltModifier) mods << QStringLiteral("alt");
        if (event->modifiers() & Qt::MetaModifier) mods << QStringLiteral("meta");
        record(QStringLiteral("key %1 %2 %3")
                   .arg(QKeySequence(event->key()).toString(),
                        mods.isEmpty() ? QStringLiteral("none") : mods.join(QLatin1Char('+')))
                   .arg(event->nativeScanCode()));
        QLineEdit::keyPressEvent(event);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    outPath = QString::fromLocal8Bit(argv[1]);
    RecordingField field;
    field.setWindowTitle(QStringLiteral("paste-sink"));
    field.setGeometry(0, 0, 1280, 800);  // under the pointer, whatever the focus rule
    QObject::connect(&field, &QLineEdit::textChanged,
                     [](const QString& text) { record(QStringLiteral("text ") + text); });
    field.show();
    field.activateWindow();
    field.setFocus();
    QTimer::singleShot(300, [] { record(QStringLiteral("ready")); });
    return QApplication::exec();
}

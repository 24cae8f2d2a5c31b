// Another X client with a text field, for end-to-end tests: whatever arrives in the field
// is written to the file named on the command line. With a second file name, every change
// is also appended there as "<monotonic nanoseconds>\t<text>" so a benchmark can time it.
#include <QApplication>
#include <QFile>
#include <QLineEdit>

#include <chrono>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString stamps = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QLineEdit field;
    field.setWindowTitle(QStringLiteral("talvo-e2e-sink"));
    field.resize(400, 40);
    field.move(100, 100);
    QObject::connect(&field, &QLineEdit::textChanged, [out, stamps](const QString& text) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        QFile f(out);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(text.toUtf8());
        if (stamps.isEmpty()) return;
        QFile s(stamps);
        if (s.open(QIODevice::WriteOnly | QIODevice::Append)) {
            s.write(QByteArray::number(static_cast<qint64>(std::chrono::nanoseconds(now).count())) + '\t' +
                    text.toUtf8() + '\n');
        }
    });
    field.show();
    field.activateWindow();
    field.setFocus();
    return QApplication::exec();
}

// Another X client with a text field, for end-to-end tests: whatever arrives in the field
// is written to the file named on the command line.
#include <QApplication>
#include <QFile>
#include <QLineEdit>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    QLineEdit field;
    field.setWindowTitle(QStringLiteral("talvo-e2e-sink"));
    field.resize(400, 40);
    field.move(100, 100);
    QObject::connect(&field, &QLineEdit::textChanged, [out](const QString& text) {
        QFile f(out);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(text.toUtf8());
    });
    field.show();
    field.activateWindow();
    field.setFocus();
    return QApplication::exec();
}

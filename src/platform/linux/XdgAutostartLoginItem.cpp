#include "platform/linux/XdgAutostartLoginItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace talvo {
namespace {

constexpr std::int64_t kWriteFailed = 20;
constexpr std::int64_t kRemoveFailed = 21;

QString configHome() {
    QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    // Relative values are to be ignored, as the base-directory rules say.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
}

// The desktop-entry string escapes of one value.
QString unescapeValue(const QString& value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar n = value[++i];
        if (n == QLatin1Char('s'))
            out += QLatin1Char(' ');
        else if (n == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (n == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (n == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else
            out += n;
    }
    return out;
}

struct Entry {
    QString exec;
    bool hidden = false;
};

std::optional<Entry> readEntry(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
    Entry entry;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString key = line.left(eq).trimmed();
        const QString value = unescapeValue(line.mid(eq + 1).trimmed());
        if (key == QLatin1String("Exec"))
            entry.exec = value;
        else if (key == QLatin1String("Hidden"))
            entry.hidden = value == QLatin1String("true");
    }
    return entry;
}

bool samePath(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    return !ca.isEmpty() && ca == cb;
}

}  // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(QString program) : program_(std::move(program)) {}

QString XdgAutostartLoginItem::entryPath() { return configHome() + QStringLiteral("/autostart/talvo.desktop"); }

std::optional<QString> XdgAutostartLoginItem::execValue(const QString& program) {
    QString quoted;
    for (const QChar c : program) {
        if (c.category() == QChar::Other_Control) return std::nullopt;
        // Inside double quotes these four need a backslash; '%' starts a field code.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        }
        if (c == QLatin1Char('%')) quoted += QLatin1Char('%');
        quoted += c;
    }
    // Then the value itself is a string, where each backslash is written twice.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString XdgAutostartLoginItem::programOf(const QString& exec) {
    const QString s = exec.trimmed();
    QString word;
    if (s.startsWith(QLatin1Char('"'))) {
        for (qsizetype i = 1; i < s.size(); ++i) {
            const QChar c = s[i];
            if (c == QLatin1Char('\\') && i + 1 < s.size()) {
                word += s[++i];
            } else if (c == QLatin1Char('"')) {
                break;
            } else {
                word += c;
            }
        }
    } else {
        word = s.section(QLatin1Char(' '), 0, 0);
    }
    word.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return word;
}

bool XdgAutostartLoginItem::isEnabled() const {
    const auto entry = readEntry(entryPath());
    return entry && !entry->hidden && samePath(programOf(entry->exec), program_);
}

std::optional<Error> XdgAutostartLoginItem::registerItem() {
    const QString path = entryPath();
    const auto exec = execValue(program_);
    if (!exec) {
        return Error::talvo(kWriteFailed,
                            QStringLiteral("het pad van het programma kan niet in een autostart-bestand"));
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        return Error::talvo(kWriteFailed, QStringLiteral("kan de map %1 niet maken").arg(folder));
    }
    const QString text = QStringLiteral(
                             "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Talvo\n"
                             "Exec=%1\n"
                             "Terminal=false\n"
                             "X-GNOME-Autostart-enabled=true\n")
                             .arg(*exec);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return Error::talvo(kWriteFailed, QStringLiteral("kan %1 niet schrijven: %2").arg(path, file.errorString()));
    }
    file.write(text.toUtf8());
    if (!file.commit()) {
        return Error::talvo(kWriteFailed, QStringLiteral("kan %1 niet schrijven: %2").arg(path, file.errorString()));
    }
    return std::nullopt;
}

std::optional<Error> XdgAutostartLoginItem::unregisterItem() {
    const QString path = entryPath();
    QFile file(path);
    if (!file.exists()) return std::nullopt;
    if (!file.remove()) {
        return Error::talvo(kRemoveFailed, QStringLiteral("kan %1 niet verwijderen: %2").arg(path, file.errorString()));
    }
    return std::nullopt;
}

}  // namespace talvo

#include "base/Language.h"

namespace talvo {
namespace {

// Read from every thread that logs or builds a text; set on the main thread only, by the
// settings, before the texts that follow are made.
QString& currentLanguage() {
    static QString code = QStringLiteral("nl");
    return code;
}

}  // namespace

QString interfaceLanguage() { return currentLanguage(); }

void setInterfaceLanguage(const QString& code) { currentLanguage() = code; }

QString systemLanguageCode() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (value.isEmpty()) continue;
        qsizetype end = 0;
        while (end < value.size() && value.at(end).isLetter()) ++end;
        const QString code = value.left(end).toLower();
        return code == QLatin1String("c") || code == QLatin1String("posix") ? QString() : code;
    }
    return {};
}

QString interfaceLanguageFor(const QString& systemLanguage) {
    return systemLanguage == QLatin1String("nl") ? QStringLiteral("nl") : QStringLiteral("en");
}

QString t(const QString& nl, const QString& en) { return currentLanguage() == QLatin1String("en") ? en : nl; }

}  // namespace talvo

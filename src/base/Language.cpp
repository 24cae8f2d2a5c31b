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

QString t(const QString& nl, const QString& en) { return currentLanguage() == QLatin1String("en") ? en : nl; }

}  // namespace talvo
